/*
 * Searches a ZIP file backwards for its end record, reads the central directory that this record
 * describes as one block, and turns each directory record into a small struct. Both public
 * functions open the file anew and share end_record_in, so neither needs the other to run first.
 * An unreadable file or a broken directory comes back as an empty optional, while a valid
 * directory without entries gives an empty vector.
 */
#include "extract/zip_directory.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace zip_service {

namespace {

constexpr std::int64_t kEndRecordSize = 22;
constexpr std::int64_t kLongestComment = 65535;
constexpr std::int64_t kCentralHeaderSize = 46;

std::uint16_t le16(const char* p)
{
    // Plain char may be signed: read that way, a byte of 0xFF would become -1 and fill the upper
    // bits. The bytes 34 12 give 0x1234.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 does
    // not fit an int.
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint64_t le64(const char* p)
{
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

bool read_at(QFile& file, std::int64_t offset, std::int64_t length, QByteArray& out)
{
    // A negative offset is refused here, and the ZIP64 fallback counts on that when fewer than 76
    // bytes stand before the end record. Callers keep offset and length within the file size, so
    // their sum cannot overflow.
    if (offset < 0 || length < 0 || offset + length > file.size() || !file.seek(offset))
        return false;
    out = file.read(length);
    return out.size() == length;
}

std::optional<std::int64_t> end_record_in(QFile& file)
{
    const std::int64_t size = file.size();
    if (size < kEndRecordSize)
        return std::nullopt;
    // The comment's length is a 16-bit field, so the record starts within the last 22 + 65535 =
    // 65557 bytes.
    const std::int64_t tail_length = std::min(size, kEndRecordSize + kLongestComment);
    QByteArray tail;
    if (!read_at(file, size - tail_length, tail_length, tail))
        return std::nullopt;
    const char* data = tail.constData();
    const std::int64_t last = tail_length - kEndRecordSize;
    if (std::memcmp(data + last, "PK\x05\x06", 4) == 0 && le16(data + last + 20) == 0)
        return size - kEndRecordSize;
    // Going backwards, the signature nearest the end of the file wins. i counts within the tail:
    // in a file of 1,000,000 bytes the tail starts at 934,443, so a hit at i = 100 means offset
    // 934,543.
    for (std::int64_t i = last; i >= 0; --i) {
        if (std::memcmp(data + i, "PK\x05\x06", 4) == 0)
            return size - tail_length + i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> find_zip_end_record(const QString& archive_path)
{
    QFile file(archive_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return end_record_in(file);
}

std::optional<std::vector<ZipCentralRecord>> read_zip_central_directory(const QString& archive_path)
{
    QFile file(archive_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<std::int64_t> end = end_record_in(file);
    QByteArray record;
    if (!end || !read_at(file, *end, kEndRecordSize, record))
        return std::nullopt;
    std::uint64_t directory_size = le32(record.constData() + 12);
    std::uint64_t directory_offset = le32(record.constData() + 16);
    std::int64_t directory_end = *end;

    // ZIP64: the locator stands right before the end record and points at the larger record.
    QByteArray locator;
    if (*end >= 20 && read_at(file, *end - 20, 20, locator) && std::memcmp(locator.constData(), "PK\x06\x07", 4) == 0) {
        QByteArray record64;
        const std::uint64_t stated = le64(locator.constData() + 8);
        std::int64_t position = -1;
        // The comparison is made unsigned, before the cast, so that a huge stated offset cannot
        // turn into a negative one. If no record stands there, the 56 bytes right before the
        // locator are tried.
        if (stated < static_cast<std::uint64_t>(file.size()) &&
            read_at(file, static_cast<std::int64_t>(stated), 56, record64) &&
            std::memcmp(record64.constData(), "PK\x06\x06", 4) == 0)
            position = static_cast<std::int64_t>(stated);
        else if (read_at(file, *end - 20 - 56, 56, record64) && std::memcmp(record64.constData(), "PK\x06\x06", 4) == 0)
            position = *end - 20 - 56;
        // A locator without its record ends the reading, since the 32-bit fields may then hold
        // only full-slot markers.
        if (position < 0)
            return std::nullopt;
        directory_size = le64(record64.constData() + 40);
        directory_offset = le64(record64.constData() + 48);
        // The directory now ends at the ZIP64 record, not at the classic one, and the count
        // backwards below has to start from there.
        directory_end = position;
    }

    // Data in front of the archive shifts every offset; the directory ends where the end records begin.
    if (directory_size > static_cast<std::uint64_t>(directory_end))
        return std::nullopt;
    // The check above keeps this from going negative. A directory of 92 bytes that ends at 1000
    // starts at 908, whatever offset is recorded.
    std::int64_t directory_start = directory_end - static_cast<std::int64_t>(directory_size);
    QByteArray directory;
    // Counting back misses the first record when other bytes lie between the directory and the end
    // records; the recorded offset is tried then. An empty directory has no signature to look for.
    if (!read_at(file, directory_start, static_cast<std::int64_t>(directory_size), directory) ||
        (directory_size > 0 && !directory.startsWith("PK\x01\x02"))) {
        if (directory_offset > static_cast<std::uint64_t>(directory_end) ||
            !read_at(file, static_cast<std::int64_t>(directory_offset), static_cast<std::int64_t>(directory_size),
                     directory))
            return std::nullopt;
    }

    std::vector<ZipCentralRecord> records;
    const char* p = directory.constData();
    std::int64_t remaining = directory.size();
    while (remaining >= kCentralHeaderSize && std::memcmp(p, "PK\x01\x02", 4) == 0) {
        const std::int64_t name_length = le16(p + 28);
        const std::int64_t extra_length = le16(p + 30);
        const std::int64_t comment_length = le16(p + 32);
        const std::int64_t length = kCentralHeaderSize + name_length + extra_length + comment_length;
        if (length > remaining)
            return std::nullopt;
        ZipCentralRecord entry;
        entry.flags = le16(p + 8);
        entry.method = le16(p + 10);
        entry.external_attributes = le32(p + 38);
        entry.local_header_offset = le32(p + 42);
        // Noted before the loop, because the loop overwrites local_header_offset with the 64-bit
        // value.
        const bool offset_in_zip64 = entry.local_header_offset == 0xFFFFFFFFu;
        const char* extra = p + kCentralHeaderSize + name_length;
        std::int64_t left = extra_length;
        while (left >= 4) {
            const std::uint16_t id = le16(extra);
            // A field that claims more than is left is cut at the end of the extra data, so left
            // never drops below zero and the next record is not read as part of this one.
            const std::int64_t size = std::min<std::int64_t>(le16(extra + 2), left - 4);
            if (id == 0x0001 && offset_in_zip64) {
                // Only the fields whose 32-bit slot is full are present, in this order.
                std::int64_t at = 4;
                // The uncompressed and compressed sizes come before the offset. With both full the
                // offset is at 4 + 8 + 8 = 20 and the field needs 24 data bytes; with neither full
                // it is at 4.
                if (le32(p + 24) == 0xFFFFFFFFu)
                    at += 8;
                if (le32(p + 20) == 0xFFFFFFFFu)
                    at += 8;
                if (at + 8 <= 4 + size)
                    entry.local_header_offset = le64(extra + at);
            } else if (id == 0x7075) {
                entry.has_unicode_path = true;
            }
            extra += 4 + size;
            left -= 4 + size;
        }
        records.push_back(entry);
        p += length;
        remaining -= length;
    }
    // A directory that does not read as whole records is not trusted. The count in the end
    // record is not asked: the reader goes by the records alone, and these must be the entries
    // it hands out, or a link marked only here would pass unseen.
    if (remaining != 0)
        return std::nullopt;
    // The sort has to be stable: records with equal offsets stay in directory order, so the erase
    // below keeps the one that the directory lists first.
    std::stable_sort(records.begin(), records.end(), [](const ZipCentralRecord& a, const ZipCentralRecord& b) {
        return a.local_header_offset < b.local_header_offset;
    });
    // Of records that share a local header the reader keeps the first and drops the others.
    records.erase(std::unique(records.begin(), records.end(),
                              [](const ZipCentralRecord& a, const ZipCentralRecord& b) {
                                  return a.local_header_offset == b.local_header_offset;
                              }),
                  records.end());
    return records;
}

}  // namespace zip_service
