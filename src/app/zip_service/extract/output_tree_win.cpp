// The output tree on Windows: no openat, so paths are joined and written directly.

#include "extract/output_tree.h"

#include "common/system_error.h"
#include "zip_service/paths.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>

namespace zip_service {

QStringList member_name_components(const QString& name)
{
    QStringList components =
        QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    components.removeAll(QStringLiteral("."));
    return components;
}

void OutputFile::write(const void* data, std::size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(length, 1u << 30));
        const int written = _write(descriptor_, bytes, chunk);
        if (written < 0)
            throw_file_system_error(errno, path_);
        bytes += written;
        length -= static_cast<std::size_t>(written);
        end_ += written;
    }
}

void OutputFile::write_at(const void* data, std::size_t length, std::int64_t offset)
{
    if (offset != end_) {
        if (_lseeki64(descriptor_, offset, SEEK_SET) < 0)
            throw_file_system_error(errno, path_);
        end_ = offset;
    }
    write(data, length);
}

void OutputFile::extend_to(std::int64_t length)
{
    if (length > end_ && _chsize_s(descriptor_, length) != 0)
        throw_file_system_error(errno, path_);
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

OutputTree::~OutputTree() = default;

int OutputTree::enter(const QStringList& components, qsizetype count)
{
    std::error_code error;
    std::filesystem::create_directories(to_fs_path(path_of(components, count)), error);
    if (error)
        throw_file_system_error(error, path_of(components, count));
    return -1;
}

OutputFile OutputTree::create_file(const QStringList& components)
{
    if (components.isEmpty())
        throw_file_system_error(EISDIR, base_);
    enter(components, components.size() - 1);
    const QString path = path_of(components, components.size());
    if (!archive_.isEmpty() && same_path(normalize_path(path), archive_))
        refuse_archive_itself(path);
    const int descriptor = _wopen(reinterpret_cast<const wchar_t*>(path.utf16()),
                                  _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        throw_file_system_error(errno, path);
    return OutputFile(descriptor, path);
}

void OutputTree::make_directory(const QStringList& components, std::int64_t seconds, long)
{
    enter(components, components.size());
    struct __utimbuf64 times {
        seconds, seconds
    };
    (void)_wutime64(reinterpret_cast<const wchar_t*>(path_of(components, components.size()).utf16()), &times);
}

}  // namespace zip_service
