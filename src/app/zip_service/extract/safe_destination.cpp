#include "extract/extract_internal.h"

#include "zip_service/casefold.h"
#include "extract/destination_rule.h"
#include "extract/windows_names.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <QFile>
#include <QStringList>

#include <filesystem>
#include <iterator>
#include <system_error>

#ifndef _WIN32
#include <cerrno>
#include <sys/stat.h>
#endif

namespace zip_service {

namespace {

[[noreturn]] void refuse_unsafe(const QString& member_name)
{
    throw InvalidInputError(QStringLiteral("안전하지 않은 압축 경로입니다:\n") + member_name);
}

bool is_inside(const QString& path, const QString& base)
{
#ifdef _WIN32
    const QString folded_path = case_fold(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    QString folded_base = case_fold(QString(base).replace(QLatin1Char('\\'), QLatin1Char('/')));
#else
    const QString& folded_path = path;
    QString folded_base = base;
#endif
    if (folded_path == folded_base)
        return true;
    if (!folded_base.endsWith(QLatin1Char('/')))
        folded_base += QLatin1Char('/');
    return folded_path.startsWith(folded_base);
}

// Steps that look at the name alone: its components, or a refusal.
QStringList member_components(const QString& member_name)
{
    if (member_name.contains(QChar(0)))
        throw InvalidInputError(QStringLiteral("압축 파일에 잘못된 경로가 포함되어 있습니다."));
    QString name = member_name;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).unicode() < 128 && name.at(0).isLetter())
        refuse_unsafe(member_name);
    if (name.startsWith(QLatin1Char('/')))
        refuse_unsafe(member_name);
    QStringList components;
    for (const QString& component : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".."))
            refuse_unsafe(member_name);
        if (component != QLatin1String("."))
            components << component;
    }
    check_platform_names(components, member_name);
    return components;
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

// Judges the final location: links already on disk and the platform's reading of names decide it.
QString resolved_inside(const QString& base, const QStringList& components, const QString& member_name)
{
    const QString destination = normalize_path(join_path(base, components.join(QLatin1Char('/'))));
    // The destination itself stays as resolved: the writer refuses a dangling link inside
    // rather than writing through it.
    if (!is_inside(destination, base) || !is_inside(through_dangling_links(destination), base))
        throw InvalidInputError(QStringLiteral("압축 해제 폴더 밖을 가리키는 경로가 포함되어 있습니다:\n") +
                                member_name);
    return destination;
}

}  // namespace

QString _safe_destination(const QString& base_directory, const QString& member_name)
{
    const QStringList components = member_components(member_name);
    const QString base = normalize_path(base_directory);
    if (components.isEmpty())
        return base;
    return resolved_inside(base, components, member_name);
}

QString DestinationRule::destination(const QString& member_name)
{
    const QStringList components = member_components(member_name);
    if (components.isEmpty())
        return base_;
    if (may_pass_a_link(components))
        return resolved_inside(base_, components, member_name);
    // No link on the way: resolving changes nothing.
    return join_path(base_, components.join(QLatin1Char('/')));
}

bool DestinationRule::may_pass_a_link(const QStringList& components)
{
#ifdef _WIN32
    (void)components;
    return true;  // the platform's own reading of names needs the full resolution
#else
    QString relative;
    for (qsizetype i = 0; i < components.size(); ++i) {
        relative = i == 0 ? components.at(0) : relative + QLatin1Char('/') + components.at(i);
        const bool last = i + 1 == components.size();
        if (!last && real_folders_.contains(relative))
            continue;
        struct stat status { };
        if (::lstat(QFile::encodeName(join_path(base_, relative)).constData(), &status) != 0)
            return errno != ENOENT && errno != ENOTDIR;  // nothing further exists: no link either
        if (S_ISLNK(status.st_mode))
            return true;
        if (last)
            return false;
        if (!S_ISDIR(status.st_mode))
            return false;  // a file where a folder belongs: the write fails on it
        real_folders_.insert(relative);
    }
    return false;
#endif
}

}  // namespace zip_service
