#include "extract/zip_reader.h"

#include "common/cp437.h"
#include "common/zip_layout.h"
#include "extract/zip_headers.h"
#include "zip_service/codec/little_endian.h"
#include "zip_service/codec/zip_method.h"
#include "zip_service/paths.h"

#include <zlib.h>

#include <ctime>
#include <optional>

// What a ZIP entry is, from its central record alone: the name as extraction writes it, its
// kind, size, time, mode and method. Listing shows these facts and extraction acts on them.

namespace zip_service {

using namespace zip_layout;

namespace {

constexpr std::uint16_t kUnicodePathField = 0x7075;

// An Info-ZIP Unicode Path field (version 1) whose CRC matches the stored name. It stands
// for names stored without the UTF-8 flag; a flagged name is already its own truth.
std::optional<QString> unicode_path(const ZipEntryInfo& entry)
{
    if (entry.flags & FLAG_UTF8_NAME)
        return std::nullopt;
    const std::optional<QByteArrayView> field = find_extra_field(entry.extra, kUnicodePathField);
    if (!field || field->size() < 5 || field->at(0) != 1)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(field->data());
    const std::uint32_t stored = read_le32(bytes + 1);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.raw_name.constData()), static_cast<uInt>(entry.raw_name.size())));
    if (stored != crc)
        return std::nullopt;
    return decode_path(field->sliced(5));
}

}  // namespace

// Flagged UTF-8 (bytes that are not UTF-8 are kept, so two such names stay two files), else
// code page 437; backslashes are folder separators and show as "/".
// cp437 is one decoder for the whole job: opening one per name cost more than the decoding.
QString zip_entry_name(const ZipEntryInfo& entry, Cp437Decoder& cp437)
{
    QString name;
    if (const std::optional<QString> unicode = unicode_path(entry)) {
        name = *unicode;
    } else if (entry.flags & FLAG_UTF8_NAME) {
        name = decode_path(entry.raw_name);
    } else {
        name = cp437.decode(entry.raw_name);
    }
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

namespace {

// MS-DOS date and time, in local time as ZIP writers record them.
std::int64_t from_dos_time(std::uint32_t dos)
{
    std::tm local {};
    local.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    local.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    local.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    local.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    local.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    local.tm_sec = static_cast<int>((dos & 0x1F) * 2);
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

}  // namespace

bool _zip_member_is_symlink(std::uint32_t external_attributes)
{
    const std::uint32_t mode = external_attributes >> 16;
    return (mode & 0170000u) == 0120000u;
}

ArchiveEntry zip_entry_facts(const ZipEntryInfo& info, Cp437Decoder& cp437)
{
    ArchiveEntry entry;
    entry.name = zip_entry_name(info, cp437);
    if (_zip_member_is_symlink(info.external_attributes))
        entry.kind = ArchiveEntry::Kind::Link;
    else if (entry.name.endsWith(QLatin1Char('/')))
        entry.kind = ArchiveEntry::Kind::Folder;
    entry.size = info.uncompressed_size;
    if (const std::uint32_t unix_mode = info.external_attributes >> 16; unix_mode != 0)
        entry.mode = unix_mode & 07777;
    return entry;
}

ArchiveEntry zip_entry_listed(const ZipEntryInfo& info, Cp437Decoder& cp437)
{
    ArchiveEntry entry = zip_entry_facts(info, cp437);
    entry.compressed_size = info.compressed_size;
    entry.mtime = from_dos_time(info.dos_time);
    entry.method = QString::fromStdString(codec::zip_method_name(info.method));
    return entry;
}

}  // namespace zip_service
