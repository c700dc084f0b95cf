#include "extract/tar_input.h"

#include "codec/byte_stream.h"
#include "codec/codec_error.h"
#include "common/descriptor.h"
#include "common/system_error.h"
#include "extract/archive_handle.h"
#include "formats/detect.h"
#include "zip_service/errors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#endif

namespace zip_service {

namespace {

constexpr std::size_t kTarBlock = 512;
constexpr std::size_t kReadChunk = 1 << 20;

int open_for_reading(const QString& path)
{
#ifdef _WIN32
    // The wide-character open: an archive in a folder with a Korean name opens whatever the code page.
    return ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
#endif
}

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
        auto decoder = codec::make_decoder(compression, std::make_unique<codec::FdSource>(fd), {1});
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
    std::uint8_t head[8] = {};
    std::size_t head_size = 0;
    {
        const Descriptor file {open_for_reading(archive_path)};
        if (file.fd < 0)
            return std::nullopt;
        codec::FdSource source(file.fd);
        head_size = source.read(head, sizeof head);
    }
    const codec::Compression sniffed = codec::sniff_compression(head, head_size);
    for (const codec::Compression compression : {sniffed, codec::Compression::None}) {
        const Descriptor file {open_for_reading(archive_path)};
        if (file.fd >= 0 && first_block_is_tar(file.fd, compression))
            return compression;
        if (sniffed == codec::Compression::None)
            break;
    }
    return std::nullopt;
}

TarInput::TarInput(const QString& archive_path, codec::Compression compression)
    : path_(archive_path), buffer_(kReadChunk)
{
    fd_ = open_for_reading(archive_path);
    if (fd_ < 0)
        throw_file_system_error(errno, archive_path);
    decoder_ = codec::make_decoder(compression, std::make_unique<codec::FdSource>(fd_));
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
    decoder_.reset();
    if (fd_ >= 0)
        close_descriptor(fd_);
}

la_ssize_t TarInput::read_callback(struct archive* a, void* self, const void** buffer)
{
    auto* input = static_cast<TarInput*>(self);
    // No exception may cross libarchive's C frames: keep it and fail the read.
    try {
        *buffer = input->buffer_.data();
        return static_cast<la_ssize_t>(input->decoder_->read(input->buffer_.data(), input->buffer_.size()));
    } catch (...) {
        input->decode_error_ = std::current_exception();
        archive_set_error(a, EIO, "decoding failed");
        return -1;
    }
}

void TarInput::verify_to_end()
{
    try {
        while (decoder_->read(buffer_.data(), buffer_.size()) > 0) { }
    } catch (const codec::CodecError& error) {
        throw ArchiveLibraryError(QString::fromUtf8(error.what()));
    }
}

void TarInput::throw_error() const
{
    if (decode_error_) {
        try {
            std::rethrow_exception(decode_error_);
        } catch (const codec::CodecError& error) {
            throw ArchiveLibraryError(QString::fromUtf8(error.what()));
        }
    }
    throw_archive_error(archive_);
}

}  // namespace zip_service
