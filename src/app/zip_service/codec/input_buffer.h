#pragma once

#include "zip_service/codec/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace zip_service::codec {

// The compressed side of a decoder: a fixed buffer over a source, so memory
// stays bounded however long the stream, plus room to give back the few bytes a
// decompression core read past the end of its stream.
class InputBuffer {
public:
    explicit InputBuffer(std::unique_ptr<ByteSource> source, std::size_t capacity = 256 * 1024);

    // Unconsumed bytes; refills when none are left. Empty only at the end of input.
    std::span<const std::uint8_t> available();
    // At least n contiguous bytes (n well below the capacity); false if input ends first.
    bool ensure(std::size_t n);
    void consume(std::size_t n);
    // Puts back bytes that were consumed but belong to what follows.
    void unread(std::span<const std::uint8_t> bytes);
    bool at_end() { return available().empty(); }
    // Reads one byte; a missing byte means the stream was cut short.
    std::uint8_t take_byte(std::string_view format);

private:
    void refill();

    std::unique_ptr<ByteSource> source_;
    // Left uninitialised: a ZIP entry of a few KB touches a few KB of it, so a
    // decoder per entry costs no clearing of the whole capacity.
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t capacity_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool source_done_ = false;
};

// Decides what follows a complete, verified stream. True when another stream
// starting with magic follows. Zero bytes up to the end are padding that tape
// and block devices add, and are accepted as GNU gzip accepts them. Anything
// else is refused rather than ignored with a warning as gzip and bzip2 do: a
// damaged header of a following member looks exactly like such garbage, and a
// caller told "success" would silently lose that member's data.
bool next_stream_follows(InputBuffer& in, std::span<const std::uint8_t> magic, std::string_view format);

}  // namespace zip_service::codec
