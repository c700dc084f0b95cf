#include "create/file_sink.h"

#include "common/platform.h"
#include "common/system_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zip_service {

namespace {

constexpr std::size_t kOutputBufferSize = 1 << 20;

}  // namespace

FileSink::FileSink(int fd, QString path) : fd_(fd), path_(std::move(path)), buffer_(kOutputBufferSize) { }

void FileSink::write(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const std::size_t count = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, data, count);
        used_ += count;
        data += count;
        size -= count;
        if (used_ == buffer_.size())
            flush();
    }
}

void FileSink::flush()
{
    if (const int error = codec::write_all(fd_, buffer_.data(), used_))
        throw_file_system_error(error, path_);
    flushed_ += used_;
    used_ = 0;
}

void FileSink::overwrite(std::uint64_t at, const std::uint8_t* data, std::size_t size)
{
    // Bytes still in the buffer are overwritten there; otherwise the buffer goes out first,
    // so that everything before the end is on the descriptor, and one seek back restores it.
    if (at >= flushed_) {
        std::memcpy(buffer_.data() + (at - flushed_), data, size);
        return;
    }
    flush();
    if (!seek_descriptor(fd_, at))
        throw_file_system_error(errno, path_);
    if (const int error = codec::write_all(fd_, data, size))
        throw_file_system_error(error, path_);
    if (!seek_descriptor(fd_, flushed_))
        throw_file_system_error(errno, path_);
}

}  // namespace zip_service
