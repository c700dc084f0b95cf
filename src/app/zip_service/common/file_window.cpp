/*
 * Serves small reads from a buffered stretch of the file and refills it at the wanted offset on a
 * miss. The buffer and its bounds change as reads run, so one object must not serve two threads at
 * once.
 */
#include "common/file_window.h"

#include "common/platform.h"

#include <cstring>

namespace zip_service {

FileWindow::FileWindow(int fd, std::uint64_t size, std::size_t window) : fd_(fd), size_(size), window_(window) { }

bool FileWindow::read(std::uint64_t offset, void* buffer, std::size_t size)
{
    // Subtracting instead of adding offset and size keeps a huge offset from wrapping round and
    // passing the check.
    if (offset > size_ || size > size_ - offset)
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        if (offset < start_ || offset >= start_ + filled_) {
            if (size >= window_.size()) {
                // Larger than the window: straight into the caller's buffer.
                const std::int64_t got = read_at_offset(fd_, offset, out, size);
                if (got <= 0)
                    return false;
                offset += static_cast<std::uint64_t>(got);
                out += got;
                size -= static_cast<std::size_t>(got);
                continue;
            }
            const std::int64_t got = read_at_offset(fd_, offset, window_.data(), window_.size());
            if (got <= 0)
                return false;
            start_ = offset;
            filled_ = static_cast<std::size_t>(got);
        }
        const std::size_t from = static_cast<std::size_t>(offset - start_);
        // A read may straddle the window's end: with bytes 0 to 65535 held, 8 bytes at 65532 copy
        // 4, then the loop refills at 65536.
        const std::size_t count = std::min(size, filled_ - from);
        std::memcpy(out, window_.data() + from, count);
        out += count;
        offset += count;
        size -= count;
    }
    return true;
}

}  // namespace zip_service
