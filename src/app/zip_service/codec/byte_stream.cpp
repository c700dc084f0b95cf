#include "zip_service/codec/byte_stream.h"

#include "zip_service/codec/codec_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zip_service::codec {

namespace {

// One system call is capped so the count always fits the platform's types.
constexpr std::size_t kMaxIo = std::size_t {1} << 30;

#ifdef _WIN32
long long sys_read(int fd, void* buf, std::size_t n)
{
    return _read(fd, buf, static_cast<unsigned>(n));
}
long long sys_write(int fd, const void* buf, std::size_t n)
{
    return _write(fd, buf, static_cast<unsigned>(n));
}
#else
long long sys_read(int fd, void* buf, std::size_t n)
{
    return ::read(fd, buf, n);
}
long long sys_write(int fd, const void* buf, std::size_t n)
{
    return ::write(fd, buf, n);
}
#endif

}  // namespace

std::size_t FdSource::read(std::uint8_t* buf, std::size_t n)
{
    for (;;) {
        long long got = sys_read(fd_, buf, std::min(n, kMaxIo));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw CodecError(CodecFault::Io, "압축 데이터를 읽지 못했습니다.", std::strerror(errno));
    }
}

int write_all(int fd, const void* data, std::size_t n)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        const long long put = sys_write(fd, bytes, std::min(n, kMaxIo));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes += put;
        n -= static_cast<std::size_t>(put);
    }
    return 0;
}

}  // namespace zip_service::codec
