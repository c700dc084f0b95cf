#include "formats/detect.h"

#include "extract/archive_handle.h"
#include "zip_service/paths.h"
#include "extract/zip_directory.h"

#include <QFile>

#include <archive.h>
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zip_service {

namespace {

constexpr int kBlockSize = 512;

long long octal_field(const unsigned char* field, int length)
{
    int i = 0;
    while (i < length && (field[i] == ' ' || field[i] == 0))
        ++i;
    long long value = 0;
    bool any = false;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        value = value * 8 + (field[i] - '0');
        any = true;
    }
    return any ? value : -1;
}

// The first block of the stream after one decompression filter (or none) that must be exactly it.
bool first_block_through(const QString& archive_path, int filter_code, unsigned char* block)
{
    ArchiveReader reader = new_archive_reader();
    struct archive* a = reader.get();
    if (filter_code == ARCHIVE_FILTER_XZ)
        archive_read_support_filter_xz(a);
    archive_read_support_format_raw(a);
    const QByteArray name = QFile::encodeName(archive_path);
    if (archive_read_open_filename(a, name.constData(), kArchiveReadBlock) != ARCHIVE_OK)
        return false;
    // One layer of this compression exactly: a gzip file inside a gzip file is no TAR archive.
    if (archive_filter_count(a) != (filter_code == ARCHIVE_FILTER_NONE ? 1 : 2) || archive_filter_code(a, 0) != filter_code)
        return false;
    struct archive_entry* entry = nullptr;
    if (archive_read_next_header(a, &entry) != ARCHIVE_OK)
        return false;
    int filled = 0;
    while (filled < kBlockSize) {
        const la_ssize_t got = archive_read_data(a, block + filled, static_cast<size_t>(kBlockSize - filled));
        if (got <= 0)
            return false;
        filled += static_cast<int>(got);
    }
    return true;
}

// zlib and libbz2 hand out the first block as soon as it is decoded; the archive reader fills
// a whole buffer first and would take a short, truncated stream for no stream at all.
bool gzip_first_block(QFile& file, unsigned char* block)
{
    z_stream stream {};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return false;
    std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&stream, &inflateEnd);
    char input[16384];
    stream.next_out = block;
    stream.avail_out = kBlockSize;
    while (stream.avail_out > 0) {
        if (stream.avail_in == 0) {
            const qint64 got = file.read(input, sizeof input);
            if (got <= 0)
                return false;
            stream.next_in = reinterpret_cast<Bytef*>(input);
            stream.avail_in = static_cast<uInt>(got);
        }
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END && stream.avail_out > 0) {
            // Another gzip member may follow with the rest of the block.
            if (inflateReset(&stream) != Z_OK)
                return false;
        } else if (status != Z_OK && status != Z_STREAM_END) {
            return false;
        }
    }
    return true;
}

bool bzip2_first_block(QFile& file, unsigned char* block)
{
    bz_stream stream {};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return false;
    std::unique_ptr<bz_stream, decltype(&BZ2_bzDecompressEnd)> guard(&stream, &BZ2_bzDecompressEnd);
    char input[16384];
    stream.next_out = reinterpret_cast<char*>(block);
    stream.avail_out = kBlockSize;
    while (stream.avail_out > 0) {
        if (stream.avail_in == 0) {
            const qint64 got = file.read(input, sizeof input);
            if (got <= 0)
                return false;
            stream.next_in = input;
            stream.avail_in = static_cast<unsigned>(got);
        }
        const int status = BZ2_bzDecompress(&stream);
        if (status == BZ_STREAM_END && stream.avail_out > 0)
            return false;
        if (status != BZ_OK && status != BZ_STREAM_END)
            return false;
    }
    return true;
}

bool starts_with(QFile& file, const char* magic, int length)
{
    char head[8] = {};
    const bool match = file.read(head, length) == length && std::memcmp(head, magic, static_cast<size_t>(length)) == 0;
    file.seek(0);
    return match;
}

bool plain_first_block(const QString& archive_path, unsigned char* block)
{
    QFile file(archive_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(reinterpret_cast<char*>(block), kBlockSize) == kBlockSize;
}

}  // namespace

bool _is_tar_first_block(const unsigned char* block)
{
    if (std::all_of(block, block + kBlockSize, [](unsigned char byte) { return byte == 0; }))
        return true;
    const long long stored = octal_field(block + 148, 8);
    if (stored < 0)
        return false;
    long long unsigned_sum = 0;
    long long signed_sum = 0;
    for (int i = 0; i < kBlockSize; ++i) {
        const bool in_checksum = i >= 148 && i < 156;
        unsigned_sum += in_checksum ? ' ' : block[i];
        signed_sum += in_checksum ? ' ' : static_cast<signed char>(block[i]);
    }
    return stored == unsigned_sum || stored == signed_sum;
}

bool _is_zip_archive(const QString& archive_path)
{
    return find_zip_end_record(archive_path).has_value();
}

bool _is_tar_archive(const QString& archive_path)
{
    unsigned char block[kBlockSize];
    {
        QFile file(archive_path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        if (starts_with(file, "\x1f\x8b", 2) && gzip_first_block(file, block) && _is_tar_first_block(block))
            return true;
        file.seek(0);
        if (starts_with(file, "BZh", 3) && bzip2_first_block(file, block) && _is_tar_first_block(block))
            return true;
    }
    if (first_block_through(archive_path, ARCHIVE_FILTER_XZ, block) && _is_tar_first_block(block))
        return true;
    return plain_first_block(archive_path, block) && _is_tar_first_block(block);
}

}  // namespace zip_service
