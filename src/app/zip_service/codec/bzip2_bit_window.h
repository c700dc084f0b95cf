#pragma once

// The input of the block-parallel bzip2 decoder as bits: read in large pieces, kept from
// the oldest block still needed, addressed by absolute bit and byte positions.

#include "bzip2_block_decoder.h"
#include "zip_service/codec/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zip_service::codec {

class Bzip2BitWindow {
public:
    explicit Bzip2BitWindow(ByteSource& source) : source_(source) { }

    // Makes bits up to end_bit readable; false when the input ends first.
    bool have_bits(std::uint64_t end_bit);
    std::uint8_t byte_at(std::uint64_t byte) const { return window_[static_cast<std::size_t>(byte - base_)]; }
    // Up to 57 bits from bit on, which must be readable.
    std::uint64_t peek_bits(std::uint64_t bit, unsigned count) const;
    // One past the last readable byte.
    std::uint64_t end_byte() const { return base_ + filled_; }
    // The readable bytes, the first of them at absolute bit first_bit().
    const std::uint8_t* data() const { return window_.data(); }
    std::uint64_t first_bit() const { return base_ * 8; }

    // A copy of bits [start, end), which must be readable.
    Bzip2Segment segment(std::uint64_t start, std::uint64_t end) const;
    // Reads and drops the input's first bytes, before anything else is read.
    void skip(std::uint64_t bytes);
    // Drops input before byte keep, so memory stays at the blocks in flight.
    void drop_before(std::uint64_t keep);

private:
    ByteSource& source_;
    // Input from byte base_ on; the first filled_ bytes are valid.
    std::vector<std::uint8_t> window_;
    std::size_t filled_ = 0;
    std::uint64_t base_ = 0;
    bool source_done_ = false;
};

}  // namespace zip_service::codec
