// The output tree on Windows: no openat, so paths are joined and written directly.

#include "extract/output_tree.h"

#include "common/platform.h"
#include "common/system_error.h"
#include "zip_service/casefold.h"
#include "zip_service/paths.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace zip_service {

namespace {

bool is_inside(const QString& path, const QString& base)
{
    const QString folded_path = case_fold(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    QString folded_base = case_fold(QString(base).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (folded_path == folded_base)
        return true;
    if (!folded_base.endsWith(QLatin1Char('/')))
        folded_base += QLatin1Char('/');
    return folded_path.startsWith(folded_base);
}

// Where a resolved path leads once something is written through it. Resolving stops at a link
// whose target does not exist (yet); such a link, planted in an existing output folder, still
// leads wherever its text says. Follows such links, a bounded number of times for loops.
QString through_dangling_links(QString path)
{
    for (int hops = 0; hops < 40; ++hops) {
        const std::filesystem::path whole = to_fs_path(path);
        std::filesystem::path prefix;
        bool followed = false;
        for (auto it = whole.begin(); it != whole.end() && !followed; ++it) {
            prefix /= *it;
            std::error_code error;
            const std::filesystem::file_status status = std::filesystem::symlink_status(prefix, error);
            if (error || !std::filesystem::exists(status))
                return path;  // nothing further exists: no link either
            if (!std::filesystem::is_symlink(status))
                continue;
            const std::filesystem::path target = std::filesystem::read_symlink(prefix, error);
            if (error)
                return path;
            std::filesystem::path rest;
            for (auto next = std::next(it); next != whole.end(); ++next)
                rest /= *next;
            std::filesystem::path leads = target.is_absolute() ? target : prefix.parent_path() / target;
            if (!rest.empty())
                leads /= rest;
            path = normalize_path(from_fs_path(leads));
            followed = true;
        }
        if (!followed)
            return path;
    }
    return path;
}

QStringList names_on_disk(const QStringList& components)
{
    QStringList names;
    names.reserve(components.size());
    for (const QString& component : components)
        names << name_on_disk(component);
    return names;
}

}  // namespace

// Names read from an archive keep every byte that is not UTF-8 as a lone surrogate
// (U+DC80..U+DCFF); Windows names are UTF-16 text, which such a surrogate is not. Two stored
// names that then become one are never both written: the second meets the first's file and is
// refused as a merge.
QString name_on_disk(const QString& component)
{
    QString name = component;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar unit = name.at(i);
        if (unit.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            name[i] = QChar::ReplacementCharacter;
    }
    return name;
}

// Links already on disk and the platform's own reading of names decide the final location.
std::optional<QString> OutputTree::resolve(const QStringList& components) const
{
    const QString destination = normalize_path(join_path(base_, names_on_disk(components).join(QLatin1Char('/'))));
    // The destination itself stays as resolved: the writer refuses a dangling link inside
    // rather than writing through it.
    if (!is_inside(destination, base_) || !is_inside(through_dangling_links(destination), base_))
        return std::nullopt;
    return destination;
}

QStringList member_name_components(const QString& name)
{
    QStringList components =
        QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    components.removeAll(QStringLiteral("."));
    return components;
}

void OutputFile::try_set_permissions(unsigned mode)
{
    (void)mode;  // only owner-write matters here, and it is always set
}

void OutputFile::try_set_times(std::int64_t seconds, long)
{
    struct __utimbuf64 times {
        seconds, seconds
    };
    (void)_futime64(descriptor_, &times);
}

OutputTree::OutputTree(const QString& resolved_base, const QString& archive_path)
    : base_(resolved_base), archive_(archive_path.isEmpty() ? QString() : normalize_path(archive_path))
{
}

// Paths are joined whole: nothing stays open between entries.
struct OutputTree::Native { };

OutputTree::~OutputTree() = default;

// Folders are made one component at a time, in the \\?\ form when long (the C runtime's
// calls stop at 260 characters); a file or a link where a folder belongs is refused.
int OutputTree::enter(const QStringList& components, qsizetype count)
{
    QString path = base_;
    for (qsizetype i = 0; i < count; ++i) {
        path = join_path(path, name_on_disk(components.at(i)));
        const std::wstring native = windows_path(path);
        if (CreateDirectoryW(native.c_str(), nullptr))
            continue;
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(native.c_str());
        if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES)
            throw_file_system_error(std::error_code(static_cast<int>(error), std::system_category()), path);
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            throw_file_system_error(std::error_code(ERROR_DIRECTORY, std::system_category()), path);
    }
    return -1;
}

OutputFile OutputTree::create_file(const QStringList& components)
{
    if (components.isEmpty())
        throw_file_system_error(EISDIR, base_);
    enter(components, components.size() - 1);
    const QString path = path_of(names_on_disk(components), components.size());
    if (!archive_.isEmpty() && same_path(normalize_path(path), archive_))
        refuse_archive_itself(path);
    if (const std::optional<FileIdentity> existing = identity_at(path))
        refuse_merge_into(*existing, components);
    // A file standing there is replaced, never written through: a hard link may share its
    // content with a file outside the folder.
    const std::wstring native = windows_path(path);
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(native.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        DeleteFileW(native.c_str());
    }
    const int descriptor =
        _wopen(native.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        throw_file_system_error(errno, path);
    OutputFile file(descriptor, path);
    record(descriptor, components);
    return file;
}

void OutputTree::make_directory(const QStringList& components, std::int64_t seconds, long)
{
    enter(components, components.size());
    struct __utimbuf64 times {
        seconds, seconds
    };
    (void)_wutime64(windows_path(path_of(names_on_disk(components), components.size())).c_str(), &times);
}

}  // namespace zip_service
