/*
 * Moves bytes between file descriptors and memory. A read hands back what one successful system
 * call gave, which may be fewer than n bytes, while a write goes on until everything is out. Both
 * repeat a call that a signal interrupted; a failed read throws CodecError.
 */
#include "zip_service/codec/byte_stream.h"

#include "system_io.h"
#include "zip_service/codec/codec_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace zip_service::codec {

namespace {

// One system call is capped so the count always fits the platform's types.
constexpr std::size_t kMaxIo = std::size_t {1} << 30;

}  // namespace

std::size_t FdSource::read(std::uint8_t* buf, std::size_t n)
{
    for (;;) {
        long long got = system_read(fd_, buf, std::min(n, kMaxIo));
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
        const long long put = system_write(fd, bytes, std::min(n, kMaxIo));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // Reported as the errno value, not thrown; earlier parts may already be written.
            return errno;
        }
        bytes += put;
        n -= static_cast<std::size_t>(put);
    }
    return 0;
}

}  // namespace zip_service::codec
