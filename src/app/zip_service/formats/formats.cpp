/*
 * Answers the questions the service asks of the compile-time format table: which extension a
 * format key gets, which compression its TAR stream uses, and how the formats are listed in texts.
 * A target path runs through ensure_archive_extension, which hands its last component to
 * name_with_archive_extension, which gets the extension from archive_extension. The functions
 * share no mutable state, so they can be called in any order.
 */
#include "zip_service/formats.h"

#include "zip_service/casefold.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

namespace zip_service {

namespace {

const QString kFallbackBaseName = QStringLiteral("MorvaneArchive");

QString text_of(std::string_view text)
{
    // The length is passed along because a string_view does not promise a terminating zero.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Each> QStringList for_container(std::optional<Container> container, Each each)
{
    // Rows are visited in table order, so the dialog patterns and the names in texts list the
    // formats alike.
    QStringList parts;
    for (const ArchiveFormat& format : ARCHIVE_FORMATS) {
        if (!container || format.container == *container)
            parts << each(format);
    }
    return parts;
}

}  // namespace

QString normalize_format_key(const QString& archive_format)
{
    return case_fold(archive_format).trimmed();
}

std::optional<codec::Compression> tar_write_mode(const QString& format_key)
{
    // The comparison is exact: "TGZ" finds nothing, so a key typed by a user goes through
    // normalize_format_key first.
    for (const auto& [key, mode] : TAR_WRITE_MODES) {
        if (key == format_key)
            return mode;
    }
    return std::nullopt;
}

QString archive_extension(const QString& archive_format)
{
    const QString key = normalize_format_key(archive_format);
    // Only creatable formats have a row here, so "jar" is refused although such archives are
    // recognised for extraction. The error quotes the format as it was passed, not the folded key.
    for (const auto& [format, extension] : CREATE_ARCHIVE_FORMATS) {
        if (format == key)
            return QString(extension);
    }
    throw InvalidInputError(QStringLiteral("지원하지 않는 압축 생성 형식입니다:\n") + archive_format);
}

QString name_with_archive_extension(const QString& name, const QString& archive_format)
{
    const QString extension = archive_extension(archive_format);
    if (folded_ends_with(name, extension))
        return name;
    QString base = name;
    for (const QLatin1StringView candidate : REPLACEABLE_EXTENSIONS) {
        if (folded_ends_with(name, QString(candidate))) {
            base = name.left(name.size() - candidate.size());
            // One extension at most is taken off: "a.tar.zip" for "tgz" gives "a.tar.tgz".
            // "app.jar" for "zip" gives "app.jar.zip", since ".jar" is not a creation extension.
            break;
        }
    }
    if (base.isEmpty())
        base = kFallbackBaseName;
    return base + extension;
}

QString ensure_archive_extension(const QString& output_path, const QString& archive_format)
{
    archive_extension(archive_format);  // an unsupported format fails before the path is looked at
    const QString path = without_trailing_separators(expand_user(output_path));
    const QString name = path_name(path);
    if (name.isEmpty())
        throw InvalidInputError(QStringLiteral("압축 파일 이름이 없습니다:\n") + output_path);
    const QString fixed = name_with_archive_extension(name, archive_format);
    if (fixed == name)
        return path;
    // Only the last component is exchanged; the folder part stays as expanded.
    return path.left(path.size() - name.size()) + fixed;
}

QString extension_patterns(std::optional<Container> container)
{
    return for_container(container,
                         [](const ArchiveFormat& format) { return QLatin1Char('*') + text_of(format.extension); })
        .join(QLatin1Char(' '));
}

QString format_names(std::optional<Container> container, const QString& separator)
{
    return for_container(container, [](const ArchiveFormat& format) { return text_of(format.name); }).join(separator);
}

QString creatable_keys(const QString& separator)
{
    QStringList keys;
    for (const ArchiveFormat& format : CREATABLE_FORMATS)
        keys << text_of(format.key);
    return keys.join(separator);
}

// The text of content that is neither ZIP nor TAR, listing what can be extracted.
QString UnsupportedArchiveError::text()
{
    return QStringLiteral("현재 버전에서 해제할 수 없는 압축 형식입니다.\n"
                          "\n"
                          "지원 형식:\n") +
        format_names() +
        QStringLiteral("\n"
                       "\n"
                       "ALZ, EGG, LZH는 별도 해제 엔진이 필요합니다.");
}

UnsupportedArchiveError::UnsupportedArchiveError() : InvalidInputError(text()) { }

}  // namespace zip_service
