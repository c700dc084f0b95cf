/*
 * Keeps the unconsumed input as the range from begin_ to end_ in one buffer, and moves these marks
 * as bytes are read, consumed or put back. A refill first slides the range to the front, so a span
 * from available() holds only until the next call that refills or unreads. next_stream_follows
 * uses the same calls to tell another stream from padding or garbage.
 */
#include "input_buffer.h"

#include "zip_service/codec/codec_error.h"

#include <algorithm>
#include <cstring>

namespace zip_service::codec {

InputBuffer::InputBuffer(std::unique_ptr<ByteSource> source, std::size_t capacity)
    : source_(std::move(source)), buf_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), capacity_(capacity)
{
}

void InputBuffer::refill()
{
    if (begin_ > 0) {
        std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // One read per refill: waiting for a full buffer would stall on a pipe.
    if (!source_done_ && end_ < capacity_) {
        std::size_t got = source_->read(buf_.get() + end_, capacity_ - end_);
        // Only a read of 0 bytes means the end. The capacity check above matters here: a full
        // buffer would ask for 0 bytes and mistake the answer for the end.
        source_done_ = got == 0;
        end_ += got;
    }
}

std::span<const std::uint8_t> InputBuffer::available()
{
    if (begin_ == end_)
        refill();
    return {buf_.get() + begin_, end_ - begin_};
}

bool InputBuffer::ensure(std::size_t n)
{
    while (end_ - begin_ < n) {
        if (source_done_)
            return false;
        refill();
    }
    return true;
}

void InputBuffer::consume(std::size_t n)
{
    begin_ += std::min(n, end_ - begin_);
}

void InputBuffer::unread(std::span<const std::uint8_t> bytes)
{
    // An empty span may have no storage at all: memcpy from it is undefined.
    if (bytes.empty())
        return;
    // The bytes go into the consumed space before begin_ if they fit; otherwise the held bytes
    // move up. With begin_ 2, end_ 10 and 5 bytes to return, the 8 held bytes move to 5..13 and
    // begin_ then drops to 0.
    if (bytes.size() > begin_) {
        std::size_t held = end_ - begin_;
        if (held + bytes.size() > capacity_) {
            auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(held + bytes.size());
            std::memcpy(larger.get() + bytes.size(), buf_.get() + begin_, held);
            buf_ = std::move(larger);
            capacity_ = held + bytes.size();
        } else {
            std::memmove(buf_.get() + bytes.size(), buf_.get() + begin_, held);
        }
        begin_ = bytes.size();
        end_ = begin_ + held;
    }
    begin_ -= bytes.size();
    std::memcpy(buf_.get() + begin_, bytes.data(), bytes.size());
}

std::uint8_t InputBuffer::take_byte(std::string_view format)
{
    auto bytes = available();
    if (bytes.empty())
        throw_truncated(format);
    std::uint8_t b = bytes[0];
    consume(1);
    return b;
}

bool next_stream_follows(InputBuffer& in, std::span<const std::uint8_t> magic, std::string_view format)
{
    auto bytes = in.available();
    if (bytes.empty())
        return false;
    // The first byte commits: after a match, a short header is a truncated stream and a differing
    // one is garbage, never padding.
    if (bytes[0] == magic[0]) {
        if (!in.ensure(magic.size()))
            throw_truncated(format);
        bytes = in.available();
        if (std::equal(magic.begin(), magic.end(), bytes.begin()))
            return true;
        throw_trailing_garbage(format);
    }
    while (!bytes.empty()) {
        if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }))
            throw_trailing_garbage(format);
        in.consume(bytes.size());
        bytes = in.available();
    }
    return false;
}

}  // namespace zip_service::codec
