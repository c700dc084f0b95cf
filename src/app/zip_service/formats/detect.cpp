#include "formats/detect.h"

#include "common/platform.h"
#include "common/file_window.h"
#include "common/system_error.h"
#include "common/tar_layout.h"
#include "common/zip_layout.h"
#include "zip_service/codec/little_endian.h"
#include "zip_service/codec/byte_stream.h"
#include "zip_service/codec/decoder.h"
#include "zip_service/errors.h"
#include "zip_service/formats.h"

#include <QDir>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace zip_service {

namespace {

// A first TAR header as libarchive bids on it, so that what detection takes for TAR is what
// the reader then reads: a checksum field of octal digits, blanks and NULs only, whose value,
// read as every number field is, is the sum of the block's bytes, unsigned or (as old
// writers made it) signed, the field counted as blanks; and a mode field that begins with an
// octal digit, a blank, or a base-256 mark (0x80, 0xFF, or 0). A block of zeros is an
// empty archive.
bool is_tar_first_block(const unsigned char* block)
{
    if (std::all_of(block, block + TAR_BLOCK_SIZE, [](unsigned char byte) { return byte == 0; }))
        return true;
    const unsigned char* checksum = block + ustar::CHECKSUM.offset;
    if (!std::all_of(checksum, checksum + ustar::CHECKSUM.length,
                     [](unsigned char byte) { return byte == ' ' || byte == 0 || (byte >= '0' && byte <= '7'); }))
        return false;
    const unsigned char mode = block[ustar::MODE.offset];
    if (!(mode == 0 || mode == 0x80 || mode == 0xFF || mode == ' ' || (mode >= '0' && mode <= '7')))
        return false;
    const std::int64_t stored = tar_number(checksum, ustar::CHECKSUM.length);
    std::int64_t unsigned_sum = 0;
    std::int64_t signed_sum = 0;
    for (std::size_t i = 0; i < TAR_BLOCK_SIZE; ++i) {
        const bool in_checksum = i >= ustar::CHECKSUM.offset && i < ustar::CHECKSUM.offset + ustar::CHECKSUM.length;
        unsigned_sum += in_checksum ? ' ' : block[i];
        signed_sum += in_checksum ? ' ' : static_cast<signed char>(block[i]);
    }
    return stored == unsigned_sum || stored == signed_sum;
}

}  // namespace

std::optional<std::uint64_t> zip_end_record_offset(int fd, std::uint64_t size)
{
    if (size < zip_layout::END_RECORD_SIZE)
        return std::nullopt;
    const std::uint64_t tail_length =
        std::min<std::uint64_t>(size, zip_layout::END_RECORD_SIZE + zip_layout::LONGEST_COMMENT);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tail_length));
    FileWindow file(fd, size, 0);
    if (!file.read(size - tail_length, tail.data(), tail.size()))
        return std::nullopt;
    const std::size_t last = tail.size() - zip_layout::END_RECORD_SIZE;
    const auto signature_at = [&](std::size_t i) { return read_le32(tail.data() + i) == zip_layout::END_SIGNATURE; };
    if (signature_at(last) && read_le16(tail.data() + last + zip_layout::end_record::COMMENT_SIZE) == 0)
        return size - zip_layout::END_RECORD_SIZE;
    for (std::size_t i = last + 1; i-- > 0;) {
        if (signature_at(i))
            return size - tail_length + i;
    }
    return std::nullopt;
}

namespace {

// Owns the descriptor for the look at the file.
struct OpenFile {
    int fd;
    ~OpenFile()
    {
        if (fd >= 0)
            close_descriptor(fd);
    }
};

bool is_zip(int fd)
{
    const std::int64_t size = file_size_of(fd);
    return size >= 0 && zip_end_record_offset(fd, static_cast<std::uint64_t>(size)).has_value();
}

bool first_block_is_tar(int fd, codec::Compression compression)
{
    if (!rewind_descriptor(fd))
        return false;
    try {
        auto decoder = codec::make_decoder(compression, std::make_unique<codec::FdSource>(fd), {.threads = 1});
        unsigned char block[TAR_BLOCK_SIZE];
        std::size_t filled = 0;
        while (filled < TAR_BLOCK_SIZE) {
            const std::size_t got = decoder->read(block + filled, TAR_BLOCK_SIZE - filled);
            if (got == 0)
                return false;
            filled += got;
        }
        return is_tar_first_block(block);
    } catch (const codec::CodecError& error) {
        // A stream that asks for more memory than we give is a TAR archive we refuse, not
        // something that is no TAR archive at all.
        if (error.fault() == codec::CodecFault::MemoryLimit)
            throw ArchiveLibraryError(QString::fromUtf8(error.what()));
        return false;
    }
}

// The compression under which the first block is a TAR header or zeros: the one the
// first bytes name, then none.
std::optional<codec::Compression> tar_compression(int fd)
{
    std::uint8_t head[8] = {};
    const std::int64_t head_size = read_at_offset(fd, 0, head, sizeof head);
    const codec::Compression sniffed =
        codec::sniff_compression(head, head_size > 0 ? static_cast<std::size_t>(head_size) : 0);
    for (const codec::Compression compression : {sniffed, codec::Compression::None}) {
        if (first_block_is_tar(fd, compression))
            return compression;
        if (sniffed == codec::Compression::None)
            break;
    }
    return std::nullopt;
}

// A ZIP archive's first local header with no end record behind it: a download cut short,
// or a file damaged at its end, not something of another format.
bool starts_like_zip(int fd)
{
    std::uint8_t head[4] = {};
    return read_at_offset(fd, 0, head, sizeof head) == sizeof head && read_le32(head) == zip_layout::LOCAL_SIGNATURE;
}

}  // namespace

ArchiveKind detect_archive(const QString& archive_path)
{
    const OpenFile file {open_for_reading(archive_path)};
    // An archive that is there but cannot be read (no permission) fails as the file system says.
    if (file.fd < 0)
        throw_file_system_error(errno, archive_path);
    if (is_zip(file.fd))
        return {Container::Zip, codec::Compression::None};
    if (const std::optional<codec::Compression> compression = tar_compression(file.fd))
        return {Container::Tar, *compression};
    if (starts_like_zip(file.fd))
        throw ArchiveLibraryError(QStringLiteral("손상되었거나 끝까지 받지 못한 ZIP 파일입니다:\n") +
                                  QDir::toNativeSeparators(archive_path));
    throw UnsupportedArchiveError();
}

}  // namespace zip_service
