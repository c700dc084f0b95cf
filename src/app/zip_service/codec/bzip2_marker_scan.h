#pragma once

// Finding the 48-bit block and end markers of a bzip2 stream at any bit offset. A marker
// can also occur by chance inside block data; telling those apart is the pipeline's work.

#include "bzip2_bit_window.h"

#include <cstdint>

namespace zip_service::codec {

// No valid block is longer: 900,000 symbols of at most 20 bits, plus tables.
inline constexpr std::uint64_t MAX_BZIP2_BLOCK_BITS = std::uint64_t {2400000} * 8;

enum class Bzip2Marker { None, Block, End };

struct Bzip2Candidate {
    bool input_ended = false;
    std::uint64_t bit = 0;
    Bzip2Marker marker = Bzip2Marker::None;
    bool found() const { return marker != Bzip2Marker::None; }
};

Bzip2Marker classify_bzip2_marker(std::uint64_t bits48);

// The first block or end marker after bit `after`, within one block's length; input_ended
// when the input ends before one is found.
Bzip2Candidate next_bzip2_marker(Bzip2BitWindow& window, std::uint64_t after);

}  // namespace zip_service::codec
