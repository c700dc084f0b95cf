/*
 * Looks up archive formats in the header's tables and gives output paths a matching extension.
 * ensure_archive_extension asks archive_extension for the suffix first, so an unknown format
 * throws before the path is examined. archive_extension normalizes the format itself, while
 * tar_write_mode compares its key exactly as given and needs it normalized beforehand.
 */
#include "formats.h"

#include "casefold.h"
#include "errors.h"
#include "paths.h"

namespace zip_service {

namespace {

const QString kFallbackBaseName = QStringLiteral("MorvaneArchive");

// The six creation extensions, longest first, so ".tar.gz" wins over ".gz"-less ".tar".
const std::array<QLatin1StringView, 6> kReplaceableExtensions{{
    QLatin1StringView(".tar.bz2"), QLatin1StringView(".tar.gz"), QLatin1StringView(".tbz2"),
    QLatin1StringView(".zip"), QLatin1StringView(".tar"), QLatin1StringView(".tgz"),
}};

}  // namespace

QString normalize_format_key(const QString& archive_format)
{
    return case_fold(archive_format).trimmed();
}

std::optional<TarCompression> tar_write_mode(const QString& format_key)
{
    for (const auto& [key, mode] : _TAR_WRITE_MODES) {
        if (key == format_key)
            return mode;
    }
    return std::nullopt;
}

QString archive_extension(const QString& archive_format)
{
    const QString key = normalize_format_key(archive_format);
    for (const auto& [format, extension] : CREATE_ARCHIVE_FORMATS) {
        if (format == key)
            return QString(extension);
    }
    throw InvalidInputError(QStringLiteral("지원하지 않는 압축 생성 형식입니다:\n") + archive_format);
}

QString ensure_archive_extension(const QString& output_path, const QString& archive_format)
{
    const QString extension = archive_extension(archive_format);
    QString path = expand_user(output_path);
    // Trailing separators go first so that "out/" is named "out"; the size test keeps a lone "/"
    // from becoming empty.
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    const QString name = path_name(path);
    if (name.isEmpty())
        throw InvalidInputError(QStringLiteral("압축 파일 이름이 없습니다:\n") + output_path);
    if (folded_ends_with(name, extension))
        return path;

    const QString folder = path.left(path.size() - name.size());
    QString base = name;
    // At most one suffix is replaced: for zip, "a.tar.gz" becomes "a.zip", but "a.7z" becomes
    // "a.7z.zip".
    for (const QLatin1StringView candidate : kReplaceableExtensions) {
        if (folded_ends_with(name, QString(candidate))) {
            base = name.left(name.size() - candidate.size());
            break;
        }
    }
    // A name that is nothing but another format's extension, such as ".tar" for zip, leaves no
    // base.
    if (base.isEmpty())
        base = kFallbackBaseName;
    return folder + base + extension;
}

}  // namespace zip_service
