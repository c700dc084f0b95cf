#include "extract/tar_input.h"

#include "zip_service/codec/byte_stream.h"
#include "common/codec_errors.h"
#include "common/descriptor.h"
#include "common/system_error.h"
#include "extract/archive_handle.h"
#include "formats/detect.h"
#include "zip_service/errors.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#endif

namespace zip_service {

namespace {

constexpr std::size_t kTarBlock = 512;
constexpr std::size_t kReadChunk = 1 << 20;
// Two pieces stay with libarchive; the others let decoding run ahead of it.
constexpr std::size_t kPiecesInFlight = 4;

// Owns the descriptor for a quick look at the file.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close_descriptor(fd);
    }
};

bool first_block_is_tar(int fd, codec::Compression compression)
{
    try {
        auto decoder = codec::make_decoder(compression, std::make_unique<codec::FdSource>(fd), {.threads = 1});
        unsigned char block[kTarBlock];
        std::size_t filled = 0;
        while (filled < kTarBlock) {
            const std::size_t got = decoder->read(block + filled, kTarBlock - filled);
            if (got == 0)
                return false;
            filled += got;
        }
        return _is_tar_first_block(block);
    } catch (const codec::CodecError&) {
        return false;
    }
}

}  // namespace

std::optional<codec::Compression> tar_compression(const QString& archive_path)
{
    const Descriptor file {open_for_reading(archive_path)};
    if (file.fd < 0)
        return std::nullopt;
    std::uint8_t head[8] = {};
    const std::int64_t head_size = read_at_offset(file.fd, 0, head, sizeof head);
    const codec::Compression sniffed =
        codec::sniff_compression(head, head_size > 0 ? static_cast<std::size_t>(head_size) : 0);
    for (const codec::Compression compression : {sniffed, codec::Compression::None}) {
        if (rewind_descriptor(file.fd) && first_block_is_tar(file.fd, compression))
            return compression;
        if (sniffed == codec::Compression::None)
            break;
    }
    return std::nullopt;
}

TarInput::TarInput(const QString& archive_path, codec::Compression compression, codec::DecoderOptions options)
{
    fd_ = open_for_reading(archive_path);
    if (fd_ < 0)
        throw_file_system_error(errno, archive_path);
    // bzip2 decodes on every core: the member list reads the stream once before
    // extraction reads it again, and on one core that takes twice as long as in a tool
    // that reads it once. xz decodes on one thread: each of liblzma's threads holds a
    // whole block, in and out, about 40 MB at xz's default settings, which took
    // extraction past 200 MB.
    if (compression == codec::Compression::Xz)
        options.threads = 1;
    ahead_ = std::make_unique<codec::ReadAhead>(
        codec::make_decoder(compression, std::make_unique<codec::FdSource>(fd_), options), kReadChunk, kPiecesInFlight);
    archive_ = archive_read_new();
    if (!archive_)
        throw ArchiveLibraryError(QStringLiteral("압축 파일 읽기를 시작할 수 없습니다."));
    // Only the tar format: with every format enabled a gzipped text file passes for mtree.
    archive_read_support_format_tar(archive_);
    if (archive_read_open(archive_, this, nullptr, &TarInput::read_callback, nullptr) != ARCHIVE_OK)
        throw_error();
}

TarInput::~TarInput()
{
    if (archive_)
        archive_read_free(archive_);
    ahead_.reset();
    if (fd_ >= 0)
        close_descriptor(fd_);
}

la_ssize_t TarInput::read_callback(struct archive* a, void* self, const void** buffer)
{
    auto* input = static_cast<TarInput*>(self);
    // No exception may cross libarchive's C frames: keep it and fail the read.
    try {
        const int previous = input->current_;
        const int next = 1 - previous;
        const std::size_t previous_size = input->piece_size(previous);
        input->ahead_->give_back(std::move(input->pieces_[next]));
        input->pieces_[next] = input->ahead_->take();
        input->starts_[next] = input->starts_[previous] + static_cast<std::int64_t>(previous_size);
        input->current_ = next;
        *buffer = input->pieces_[next]->buffer.data();
        return static_cast<la_ssize_t>(input->pieces_[next]->size);
    } catch (...) {
        input->decode_error_ = std::current_exception();
        archive_set_error(a, EIO, "decoding failed");
        return -1;
    }
}

void TarInput::verify_to_end()
{
    with_codec_errors([&] {
        for (;;) {
            std::unique_ptr<codec::ReadAhead::Piece> piece = ahead_->take();
            if (piece->size == 0)
                break;
            ahead_->give_back(std::move(piece));
        }
    });
}

char TarInput::raw_entry_type() const
{
    // One header block at offset, from the two pieces still held.
    const auto block_at = [this](std::int64_t offset, std::uint8_t* block) {
        for (std::size_t filled = 0; filled < kTarBlock;) {
            const std::int64_t at = offset + static_cast<std::int64_t>(filled);
            bool found = false;
            for (int i = 0; i < 2 && !found; ++i) {
                const std::size_t size = piece_size(i);
                if (at >= starts_[i] && at < starts_[i] + static_cast<std::int64_t>(size)) {
                    const std::size_t from = static_cast<std::size_t>(at - starts_[i]);
                    const std::size_t count = std::min(kTarBlock - filled, size - from);
                    std::memcpy(block + filled, pieces_[i]->buffer.data() + from, count);
                    filled += count;
                    found = true;
                }
            }
            if (!found)
                return false;
        }
        return true;
    };
    std::int64_t offset = archive_read_header_position(archive_);
    std::uint8_t block[kTarBlock];
    // Extension headers (pax, GNU long names) come first; the entry's own header follows.
    for (int step = 0; step < 16 && block_at(offset, block); ++step) {
        const char type = static_cast<char>(block[156]);
        if (std::strchr("xgXLK", type) == nullptr || type == '\0')
            return type == '\0' ? '0' : type;
        std::int64_t size = 0;
        for (int i = 124; i < 136 && block[i] >= '0' && block[i] <= '7'; ++i)
            size = size * 8 + (block[i] - '0');
        offset += static_cast<std::int64_t>(kTarBlock) + (size + 511) / 512 * 512;
    }
    return 0;
}

void TarInput::throw_error() const
{
    if (decode_error_)
        rethrow_with_codec_errors(decode_error_);
    throw_archive_error(archive_);
}

}  // namespace zip_service
