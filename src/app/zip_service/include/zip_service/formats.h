#pragma once

// The one table of archive formats. Every list of formats in the service, the window
// and mzip is derived from ARCHIVE_FORMATS: a new format is one row here.

#include "zip_service/codec/compression.h"
#include "zip_service/errors.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace zip_service {

// The kind of an archive is a container and the compression of the whole stream around it
// (None for ZIP, whose entries carry their own methods).
enum class Container { Zip, Tar };

struct ArchiveFormat {
    std::string_view key;  // format key; also how the format is named on mzip's command line
    std::string_view name;  // how texts name it ("TAR.GZ")
    std::string_view extension;  // with its leading dot, lower case
    Container container;
    codec::Compression compression;  // of the whole stream; None for ZIP
    bool creatable;  // the others are only recognised by name (".jar", ".tbz")
};

// In the order the extract dialog and the unsupported-format text list them.
inline constexpr auto ARCHIVE_FORMATS = std::to_array<ArchiveFormat>({
    {"zip", "ZIP", ".zip", Container::Zip, codec::Compression::None, true},
    {"jar", "JAR", ".jar", Container::Zip, codec::Compression::None, false},
    {"tar", "TAR", ".tar", Container::Tar, codec::Compression::None, true},
    {"tgz", "TGZ", ".tgz", Container::Tar, codec::Compression::Gzip, true},
    {"tar.gz", "TAR.GZ", ".tar.gz", Container::Tar, codec::Compression::Gzip, true},
    {"tbz", "TBZ", ".tbz", Container::Tar, codec::Compression::Bzip2, false},
    {"tbz2", "TBZ2", ".tbz2", Container::Tar, codec::Compression::Bzip2, true},
    {"tar.bz2", "TAR.BZ2", ".tar.bz2", Container::Tar, codec::Compression::Bzip2, true},
});

namespace format_table {

constexpr QLatin1StringView latin1(std::string_view text)
{
    return QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Keep> constexpr std::size_t count_rows(Keep keep)
{
    return static_cast<std::size_t>(std::count_if(ARCHIVE_FORMATS.begin(), ARCHIVE_FORMATS.end(), keep));
}

template <std::size_t N, typename Keep> constexpr std::array<ArchiveFormat, N> rows(Keep keep)
{
    std::array<ArchiveFormat, N> kept {};
    std::size_t next = 0;
    for (const ArchiveFormat& format : ARCHIVE_FORMATS) {
        if (keep(format))
            kept[next++] = format;
    }
    return kept;
}

// Longest extension first, table order among equals: a compound extension is tried before
// the shorter one it ends with.
template <std::size_t N> constexpr std::array<ArchiveFormat, N> longest_first(std::array<ArchiveFormat, N> formats)
{
    // Insertion sort: stable, and usable at compile time.
    for (std::size_t i = 1; i < N; ++i) {
        for (std::size_t j = i; j > 0 && formats[j].extension.size() > formats[j - 1].extension.size(); --j)
            std::swap(formats[j], formats[j - 1]);
    }
    return formats;
}

template <std::size_t N>
constexpr std::array<QLatin1StringView, N> extensions_longest_first(const std::array<ArchiveFormat, N>& formats)
{
    const std::array<ArchiveFormat, N> ordered = longest_first(formats);
    std::array<QLatin1StringView, N> extensions {};
    for (std::size_t i = 0; i < N; ++i)
        extensions[i] = latin1(ordered[i].extension);
    return extensions;
}

constexpr bool is_creatable(const ArchiveFormat& format)
{
    return format.creatable;
}

}  // namespace format_table

// The formats that can be created, in the order the save dialog lists them.
inline constexpr auto CREATABLE_FORMATS =
    format_table::rows<format_table::count_rows(format_table::is_creatable)>(format_table::is_creatable);

// Format key and the extension of archives of that format.
inline constexpr auto CREATE_ARCHIVE_FORMATS = [] {
    std::array<std::pair<QLatin1StringView, QLatin1StringView>, CREATABLE_FORMATS.size()> pairs {};
    for (std::size_t i = 0; i < CREATABLE_FORMATS.size(); ++i)
        pairs[i] = {format_table::latin1(CREATABLE_FORMATS[i].key),
                    format_table::latin1(CREATABLE_FORMATS[i].extension)};
    return pairs;
}();

// The compression of the TAR stream for each key of the TAR family; "zip" has no row.
inline constexpr auto TAR_WRITE_MODES = [] {
    constexpr auto is_tar = [](const ArchiveFormat& format) {
        return format.creatable && format.container == Container::Tar;
    };
    constexpr auto tar_rows = format_table::rows<format_table::count_rows(is_tar)>(is_tar);
    std::array<std::pair<QLatin1StringView, codec::Compression>, tar_rows.size()> pairs {};
    for (std::size_t i = 0; i < tar_rows.size(); ++i)
        pairs[i] = {format_table::latin1(tar_rows[i].key), tar_rows[i].compression};
    return pairs;
}();

// Names by which an archive is recognised when an extraction folder is named after it.
inline constexpr auto SUPPORTED_ARCHIVE_EXTENSIONS = format_table::extensions_longest_first(ARCHIVE_FORMATS);

// The creation extensions that a target name may carry and that get replaced.
inline constexpr auto REPLACEABLE_EXTENSIONS = format_table::extensions_longest_first(CREATABLE_FORMATS);

// Case-folded, then trimmed: " ZIP " and "Zip" both give "zip".
QString normalize_format_key(const QString& archive_format);

// The TAR stream's compression for a key, or nothing for keys outside the TAR family.
std::optional<codec::Compression> tar_write_mode(const QString& format_key);

// The extension of a format (".tar.gz"); an unknown format raises InvalidInputError.
QString archive_extension(const QString& archive_format);

// A file name with the format's extension: kept when it already ends with it (any case), a
// creation extension at its end replaced ("backup.tar" for "zip" gives "backup.zip"), any
// other ending kept and the extension appended ("release-v1.2" gives "release-v1.2.zip");
// "MorvaneArchive" when nothing stands before the replaced extension. An unknown format
// raises InvalidInputError.
QString name_with_archive_extension(const QString& name, const QString& archive_format);

// The target path whose name ends with the format's extension (see the naming rules).
QString ensure_archive_extension(const QString& output_path, const QString& archive_format);

// "*.zip *.jar" for the formats of a container, or of all containers when none is given.
QString extension_patterns(std::optional<Container> container = std::nullopt);

// "ZIP, JAR, TAR, ..." for the formats of a container, or of all.
QString format_names(std::optional<Container> container = std::nullopt,
                     const QString& separator = QStringLiteral(", "));

// The creatable keys joined ("zip|tar|tgz|...").
QString creatable_keys(const QString& separator);

// Content that is neither ZIP nor TAR; its text, always the same, lists the formats that
// can be extracted.
class UnsupportedArchiveError : public InvalidInputError {
public:
    UnsupportedArchiveError();
    static QString text();
};

}  // namespace zip_service
