#include "create/tar_stream.h"

#include "common/descriptor.h"
#include "zip_service/errors.h"
#include "common/system_error.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zip_service {

namespace {

constexpr std::size_t kOutputBufferSize = 1 << 20;
constexpr int kLevel = 9;
#ifdef _WIN32
constexpr int kGzipOs = 10;  // zlib's code for Windows
#else
constexpr int kGzipOs = 3;  // Unix
#endif

[[noreturn]] void throw_compressor_error(const char* library, int code, const QString& path)
{
    throw ArchiveLibraryError(
        QStringLiteral("압축 스트림을 만드는 중 오류가 발생했습니다 (%1 %2):\n").arg(QLatin1String(library)).arg(code) +
        QDir::toNativeSeparators(path));
}

}  // namespace

TarOutputStream::TarOutputStream(int fd, TarCompression compression, const QString& path)
    : fd_(fd), compression_(compression), path_(path), output_(kOutputBufferSize)
{
    if (compression_ == TarCompression::Gzip) {
        // windowBits 15 + 16: a gzip wrapper, whose header carries the time of writing.
        const int result = deflateInit2(&gzip_, kLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        if (result != Z_OK) {
            close_file();
            throw_compressor_error("zlib", result, path_);
        }
        compressor_ready_ = true;
        gzip_header_.time = static_cast<uLong>(std::time(nullptr));
        gzip_header_.os = kGzipOs;
        deflateSetHeader(&gzip_, &gzip_header_);
    } else if (compression_ == TarCompression::Bzip2) {
        const int result = BZ2_bzCompressInit(&bzip2_, kLevel, 0, 0);
        if (result != BZ_OK) {
            close_file();
            throw_compressor_error("bzip2", result, path_);
        }
        compressor_ready_ = true;
    }
}

TarOutputStream::~TarOutputStream()
{
    if (compressor_ready_) {
        if (compression_ == TarCompression::Gzip)
            deflateEnd(&gzip_);
        else if (compression_ == TarCompression::Bzip2)
            BZ2_bzCompressEnd(&bzip2_);
    }
    close_file();
}

void TarOutputStream::write(const char* data, std::size_t size)
{
    if (compression_ == TarCompression::None) {
        while (size > 0) {
            const std::size_t count = std::min(size, output_.size() - used_);
            std::memcpy(output_.data() + used_, data, count);
            used_ += count;
            data += count;
            size -= count;
            if (used_ == output_.size())
                flush_output();
        }
        return;
    }
    compress(data, size, false);
}

void TarOutputStream::compress(const char* data, std::size_t size, bool last)
{
    constexpr std::size_t kMaxChunk = std::numeric_limits<unsigned>::max();
    for (;;) {
        const std::size_t chunk = std::min(size, kMaxChunk);
        const bool finishing = last && chunk == size;
        bool done = false;
        if (compression_ == TarCompression::Gzip) {
            gzip_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            gzip_.avail_in = static_cast<uInt>(chunk);
            while (!done) {
                gzip_.next_out = reinterpret_cast<Bytef*>(output_.data() + used_);
                gzip_.avail_out = static_cast<uInt>(output_.size() - used_);
                const int result = deflate(&gzip_, finishing ? Z_FINISH : Z_NO_FLUSH);
                if (result == Z_STREAM_ERROR)
                    throw_compressor_error("zlib", result, path_);
                used_ = output_.size() - gzip_.avail_out;
                if (used_ == output_.size())
                    flush_output();
                done = finishing ? result == Z_STREAM_END : gzip_.avail_in == 0 && gzip_.avail_out != 0;
            }
        } else {
            bzip2_.next_in = const_cast<char*>(data);
            bzip2_.avail_in = static_cast<unsigned>(chunk);
            while (!done) {
                bzip2_.next_out = output_.data() + used_;
                bzip2_.avail_out = static_cast<unsigned>(output_.size() - used_);
                const int result = BZ2_bzCompress(&bzip2_, finishing ? BZ_FINISH : BZ_RUN);
                if (result < 0)
                    throw_compressor_error("bzip2", result, path_);
                used_ = output_.size() - bzip2_.avail_out;
                if (used_ == output_.size())
                    flush_output();
                done = finishing ? result == BZ_STREAM_END : bzip2_.avail_in == 0;
            }
        }
        data += chunk;
        size -= chunk;
        if (size == 0)
            return;
    }
}

void TarOutputStream::flush_output()
{
    const char* data = output_.data();
    std::size_t remaining = used_;
    while (remaining > 0) {
#ifdef _WIN32
        const int count = ::_write(fd_, data, static_cast<unsigned>(std::min<std::size_t>(remaining, 1u << 30)));
#else
        const ssize_t count = ::write(fd_, data, remaining);
#endif
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw_file_system_error(errno, path_);
        }
        data += count;
        remaining -= static_cast<std::size_t>(count);
    }
    used_ = 0;
}

void TarOutputStream::finish()
{
    if (compression_ != TarCompression::None)
        compress(nullptr, 0, true);
    flush_output();
    const int fd = fd_;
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
