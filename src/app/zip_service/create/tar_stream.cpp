/*
 * Passes tar bytes through encoder_ into sink_, which writes to the descriptor this object owns.
 * Callers write any number of times and then call finish once; destruction without it drops the
 * encoder and closes the descriptor.
 */
#include "create/tar_stream.h"

#include "zip_service/codec/encoder.h"
#include "common/codec_errors.h"
#include "common/platform.h"
#include "common/system_error.h"
#include "zip_service/errors.h"

#include <cerrno>

namespace zip_service {

namespace {

// gzip -9 and bzip2 -9, as the archives have always been written.
constexpr int kLevel = 9;

}  // namespace

TarOutputStream::TarOutputStream(int fd, codec::Compression compression, const QString& path)
    : fd_(fd), path_(path), sink_(fd, path)
{
    try {
        encoder_ = with_codec_errors([&] { return codec::make_encoder(compression, sink_, {kLevel, 0}); });
    } catch (...) {
        // A constructor that throws gets no destructor call, so the descriptor is closed here.
        close_file();
        throw;
    }
}

TarOutputStream::~TarOutputStream()
{
    encoder_.reset();
    close_file();
}

void TarOutputStream::write(const char* data, std::size_t size)
{
    with_codec_errors([&] { encoder_->write(reinterpret_cast<const std::uint8_t*>(data), size); });
}

void TarOutputStream::finish()
{
    with_codec_errors([&] { encoder_->finish(); });
    sink_.flush();
    const int fd = fd_;
    // Cleared before the close, so that a failed close can throw without close_file closing the
    // descriptor again.
    fd_ = -1;
    if (close_descriptor(fd) != 0)
        throw_file_system_error(errno, path_);
}

void TarOutputStream::close_file()
{
    if (fd_ < 0)
        return;
    close_descriptor(fd_);
    fd_ = -1;
}

}  // namespace zip_service
