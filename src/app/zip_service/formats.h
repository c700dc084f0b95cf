#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

namespace zip_service {

enum class TarCompression { None, Gzip, Bzip2 };

// Format key and the extension of archives of that format, in the order the UI lists them.
inline const std::array<std::pair<QLatin1StringView, QLatin1StringView>, 6> CREATE_ARCHIVE_FORMATS{{
    {QLatin1StringView("zip"), QLatin1StringView(".zip")},
    {QLatin1StringView("tar"), QLatin1StringView(".tar")},
    {QLatin1StringView("tgz"), QLatin1StringView(".tgz")},
    {QLatin1StringView("tar.gz"), QLatin1StringView(".tar.gz")},
    {QLatin1StringView("tbz2"), QLatin1StringView(".tbz2")},
    {QLatin1StringView("tar.bz2"), QLatin1StringView(".tar.bz2")},
}};

// The compression of the TAR stream for each key of the TAR family; "zip" has no row.
inline const std::array<std::pair<QLatin1StringView, TarCompression>, 5> _TAR_WRITE_MODES{{
    {QLatin1StringView("tar"), TarCompression::None},
    {QLatin1StringView("tgz"), TarCompression::Gzip},
    {QLatin1StringView("tar.gz"), TarCompression::Gzip},
    {QLatin1StringView("tbz2"), TarCompression::Bzip2},
    {QLatin1StringView("tar.bz2"), TarCompression::Bzip2},
}};

// Names by which an archive is recognised when an extraction folder is named after it.
inline const std::array<QLatin1StringView, 8> SUPPORTED_ARCHIVE_EXTENSIONS{{
    QLatin1StringView(".tar.bz2"), QLatin1StringView(".tar.gz"), QLatin1StringView(".tbz2"),
    QLatin1StringView(".zip"), QLatin1StringView(".jar"), QLatin1StringView(".tar"),
    QLatin1StringView(".tgz"), QLatin1StringView(".tbz"),
}};

// Case-folded, then trimmed: " ZIP " and "Zip" both give "zip".
QString normalize_format_key(const QString& archive_format);

// The TAR stream's compression for a key, or nothing for keys outside the TAR family.
std::optional<TarCompression> tar_write_mode(const QString& format_key);

// The extension of a format (".tar.gz"); an unknown format raises InvalidInputError.
QString archive_extension(const QString& archive_format);

// The target path whose name ends with the format's extension (see the naming rules).
QString ensure_archive_extension(const QString& output_path, const QString& archive_format);

}  // namespace zip_service
