#pragma once

// ZIP archives put together byte by byte, for the rows that no well-behaved writer makes:
// ZIP64 fields holding some values only, counts and sizes that disagree with the directory,
// records that share data, flags or names set in one header only.

#include <QByteArray>

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace test_support {

struct RawZipEntry {
    QByteArray name;
    QByteArray data;  // as stored (already compressed for other methods)
    std::uint16_t method = 0;
    std::optional<std::uint32_t> crc;  // of the uncompressed content; by default of data
    std::optional<std::uint64_t> size;  // uncompressed; by default data's size
    std::uint16_t flags = 0;
    std::optional<std::uint16_t> local_flags;  // by default flags
    std::uint32_t external_attributes = 0;
    QByteArray central_extra;  // besides the ZIP64 field
    // Central values written as 0xFFFFFFFF with the value in the ZIP64 field instead:
    // 1 uncompressed size, 2 compressed size, 4 local header offset.
    unsigned zip64 = 0;
    // The record points at the local header of this earlier entry instead of its own.
    std::optional<std::size_t> share_local_of;
    std::optional<QByteArray> local_name;  // by default name
};

struct RawZipOptions {
    QByteArray prefix {};  // bytes in front of the archive
    bool offsets_count_prefix = false;  // offsets as a self-extractor's are adjusted
    std::optional<std::uint16_t> count {};  // entries stated in the end record
    std::optional<std::uint32_t> directory_size {};  // stated in the end record; by default the real one
    // A digital signature record after this many records, inside the stated size.
    std::optional<std::size_t> signature_after {};
    bool zip64_end = false;  // ZIP64 end record and locator in front of the classic one
    QByteArray comment {};
};

namespace zip_bytes_detail {

inline void put(QByteArray& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace zip_bytes_detail

inline QByteArray raw_zip(const std::vector<RawZipEntry>& entries, const RawZipOptions& options = {})
{
    using zip_bytes_detail::put;
    const std::uint64_t base = options.offsets_count_prefix ? static_cast<std::uint64_t>(options.prefix.size()) : 0;
    QByteArray body;
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint32_t> crcs;
    for (const RawZipEntry& entry : entries) {
        const std::uint32_t crc = entry.crc
            ? *entry.crc
            : static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()),
                                               static_cast<uInt>(entry.data.size())));
        crcs.push_back(crc);
        offsets.push_back(base + static_cast<std::uint64_t>(body.size()));
        put(body, 0x04034b50, 4);
        put(body, 20, 2);
        put(body, entry.local_flags.value_or(entry.flags), 2);
        put(body, entry.method, 2);
        put(body, 0, 4);  // time and date
        put(body, crc, 4);
        put(body, static_cast<std::uint64_t>(entry.data.size()), 4);
        put(body, entry.size.value_or(static_cast<std::uint64_t>(entry.data.size())), 4);
        const QByteArray local_name = entry.local_name.value_or(entry.name);
        put(body, static_cast<std::uint64_t>(local_name.size()), 2);
        put(body, 0, 2);
        body += local_name;
        body += entry.data;
    }
    QByteArray directory;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (options.signature_after == i) {
            put(directory, 0x05054b50, 4);
            put(directory, 0, 2);
        }
        const RawZipEntry& entry = entries[i];
        const std::uint64_t size = entry.size.value_or(static_cast<std::uint64_t>(entry.data.size()));
        const std::uint64_t compressed = static_cast<std::uint64_t>(entry.data.size());
        const std::uint64_t offset = entry.share_local_of ? offsets[*entry.share_local_of] : offsets[i];
        QByteArray extra;
        if (entry.zip64 != 0) {
            QByteArray values;
            if (entry.zip64 & 1)
                put(values, size, 8);
            if (entry.zip64 & 2)
                put(values, compressed, 8);
            if (entry.zip64 & 4)
                put(values, offset, 8);
            put(extra, 0x0001, 2);
            put(extra, static_cast<std::uint64_t>(values.size()), 2);
            extra += values;
        }
        extra += entry.central_extra;
        put(directory, 0x02014b50, 4);
        put(directory, (3u << 8) | 45u, 2);
        put(directory, 45, 2);
        put(directory, entry.flags, 2);
        put(directory, entry.method, 2);
        put(directory, 0, 4);
        put(directory, crcs[i], 4);
        put(directory, (entry.zip64 & 2) ? 0xFFFFFFFFu : compressed, 4);
        put(directory, (entry.zip64 & 1) ? 0xFFFFFFFFu : size, 4);
        put(directory, static_cast<std::uint64_t>(entry.name.size()), 2);
        put(directory, static_cast<std::uint64_t>(extra.size()), 2);
        put(directory, 0, 2);  // comment
        put(directory, 0, 2);  // disk
        put(directory, 0, 2);  // internal attributes
        put(directory, entry.external_attributes, 4);
        put(directory, (entry.zip64 & 4) ? 0xFFFFFFFFu : offset, 4);
        directory += entry.name;
        directory += extra;
    }
    if (options.signature_after == entries.size()) {
        put(directory, 0x05054b50, 4);
        put(directory, 0, 2);
    }
    const std::uint64_t directory_offset = base + static_cast<std::uint64_t>(body.size());
    const std::uint16_t count = options.count.value_or(static_cast<std::uint16_t>(entries.size()));
    const std::uint64_t directory_size = options.directory_size.value_or(static_cast<std::uint32_t>(directory.size()));
    QByteArray tail;
    if (options.zip64_end) {
        const std::uint64_t end64 = directory_offset + static_cast<std::uint64_t>(directory.size());
        put(tail, 0x06064b50, 4);
        put(tail, 44, 8);
        put(tail, (3u << 8) | 45u, 2);
        put(tail, 45, 2);
        put(tail, 0, 4);
        put(tail, 0, 4);
        put(tail, count, 8);
        put(tail, count, 8);
        put(tail, directory_size, 8);
        put(tail, directory_offset, 8);
        put(tail, 0x07064b50, 4);
        put(tail, 0, 4);
        put(tail, end64, 8);
        put(tail, 1, 4);
    }
    put(tail, 0x06054b50, 4);
    put(tail, 0, 2);
    put(tail, 0, 2);
    put(tail, options.zip64_end ? 0xFFFF : count, 2);
    put(tail, options.zip64_end ? 0xFFFF : count, 2);
    put(tail, options.zip64_end ? 0xFFFFFFFFu : directory_size, 4);
    put(tail, options.zip64_end ? 0xFFFFFFFFu : directory_offset, 4);
    put(tail, static_cast<std::uint64_t>(options.comment.size()), 2);
    tail += options.comment;
    return options.prefix + body + directory + tail;
}

// Raw Deflate of data at level 9.
inline QByteArray raw_deflate(const QByteArray& data)
{
    z_stream stream {};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

inline std::uint32_t crc_of(const QByteArray& data)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
}

}  // namespace test_support
