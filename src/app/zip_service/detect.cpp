/*
 * Tells ZIP and TAR archives by content, never by file extension. ZIP rests on finding an end
 * record; TAR rests on the first 512 bytes, read through gzip, bzip2 and xz in turn and then
 * straight from the file, passing the header checksum test. A file that can't be opened or is too
 * short counts as no TAR.
 */
#include "detect.h"

#include "archive_handle.h"
#include "paths.h"
#include "zip_directory.h"

#include <QFile>

#include <archive.h>

#include <algorithm>
#include <cstring>

namespace zip_service {

namespace {

constexpr int kBlockSize = 512;

// Skips leading spaces and NULs, then reads octal digits up to the first other byte: "017" gives 1
// * 8 + 7 = 15. Without a digit the result is -1, which keeps an empty field apart from a stored
// zero.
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
    switch (filter_code) {
    case ARCHIVE_FILTER_GZIP:
        archive_read_support_filter_gzip(a);
        break;
    case ARCHIVE_FILTER_BZIP2:
        archive_read_support_filter_bzip2(a);
        break;
    case ARCHIVE_FILTER_XZ:
        archive_read_support_filter_xz(a);
        break;
    default:
        break;
    }
    // The raw format hands out the decompressed stream as one entry, so its bytes can be read
    // without libarchive parsing a TAR itself.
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
    // A read may return fewer bytes than asked, so it repeats until the block is full; a stream
    // ending earlier fails.
    while (filled < kBlockSize) {
        const la_ssize_t got = archive_read_data(a, block + filled, static_cast<size_t>(kBlockSize - filled));
        if (got <= 0)
            return false;
        filled += static_cast<int>(got);
    }
    return true;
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
    // An empty TAR starts with zero blocks. Its checksum field holds no digits, so the test below
    // would refuse it.
    if (std::all_of(block, block + kBlockSize, [](unsigned char byte) { return byte == 0; }))
        return true;
    const long long stored = octal_field(block + 148, 8);
    if (stored < 0)
        return false;
    long long unsigned_sum = 0;
    long long signed_sum = 0;
    for (int i = 0; i < kBlockSize; ++i) {
        // The checksum is computed as if its own eight bytes were spaces, adding 8 * 32 = 256.
        const bool in_checksum = i >= 148 && i < 156;
        unsigned_sum += in_checksum ? ' ' : block[i];
        // Some TAR writers summed signed chars, so byte 0xFF counts as 255 above and -1 here;
        // either total is accepted.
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
    for (const int filter : {ARCHIVE_FILTER_GZIP, ARCHIVE_FILTER_BZIP2, ARCHIVE_FILTER_XZ}) {
        // A failed read may leave the block partly filled, so it is tested only after success.
        if (first_block_through(archive_path, filter, block) && _is_tar_first_block(block))
            return true;
    }
    return plain_first_block(archive_path, block) && _is_tar_first_block(block);
}

}  // namespace zip_service
