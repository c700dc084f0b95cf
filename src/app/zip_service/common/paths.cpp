#include "zip_service/paths.h"

#include "zip_service/casefold.h"
#include "zip_service/errors.h"
#include "common/system_error.h"

#include <QDir>

#include <system_error>

namespace zip_service {

#ifdef _WIN32
std::wstring windows_path(const QString& path)
{
    constexpr qsizetype kLongestShortPath = 247;
    if (path.size() <= kLongestShortPath || path.startsWith(QLatin1String("\\\\?\\")))
        return path.toStdWString();
    QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
    if (native.size() >= 3 && native.at(1) == QLatin1Char(':') && native.at(2) == QLatin1Char('\\'))
        native.prepend(QLatin1String("\\\\?\\"));
    else if (native.startsWith(QLatin1String("\\\\")))
        native.replace(0, 2, QLatin1String("\\\\?\\UNC\\"));
    return native.toStdWString();
}
#endif

std::filesystem::path to_fs_path(const QString& path)
{
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
#endif
}

QString from_fs_path(const std::filesystem::path& path)
{
#ifdef _WIN32
    // Paths are shown and compared without the long form's prefix.
    QString text = QString::fromStdWString(path.native());
    if (text.startsWith(QLatin1String("\\\\?\\UNC\\")))
        text.replace(0, 8, QLatin1String("\\\\"));
    else if (text.startsWith(QLatin1String("\\\\?\\")))
        text.remove(0, 4);
    return text;
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

QString expand_user(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")) || path.startsWith(QLatin1String("~\\")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString normalize_path(const QString& path)
{
    const QString expanded = expand_user(path);
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(to_fs_path(expanded), error);
    if (error)
        throw_file_system_error(error, expanded);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    // A link that loops cannot be resolved: keep the path as it is, and let the caller
    // find that nothing exists there.
    if (error)
        return QDir::cleanPath(from_fs_path(absolute));
    QString text = from_fs_path(resolved);
    // weakly_canonical keeps a trailing separator of a missing tail ("a/b/"); a path names no such thing.
    while (text.size() > 1 && (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\'))) &&
           !(text.size() == 3 && text.at(1) == QLatin1Char(':')))
        text.chop(1);
    return text;
}

bool same_path(const QString& a, const QString& b)
{
#ifdef _WIN32
    return case_fold(QDir::toNativeSeparators(a)) == case_fold(QDir::toNativeSeparators(b));
#else
    return a == b;
#endif
}

QString path_name(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && (trimmed.endsWith(QLatin1Char('/')) || trimmed.endsWith(QLatin1Char('\\'))))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/") || trimmed == QLatin1String("\\"))
        return QString();
    qsizetype cut = trimmed.lastIndexOf(QLatin1Char('/'));
#ifdef _WIN32
    cut = std::max(cut, trimmed.lastIndexOf(QLatin1Char('\\')));
    if (cut < 0 && trimmed.size() >= 2 && trimmed.at(1) == QLatin1Char(':'))
        cut = 1;
#endif
    return trimmed.mid(cut + 1);
}

QString join_path(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

}  // namespace zip_service
