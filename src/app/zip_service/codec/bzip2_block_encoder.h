#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zip_service::codec {

// The working memory of one block, kept from block to block by whoever encodes them: about
// six bytes per byte of the block after the first run-length step (5.4 MB at level 9).
struct Bzip2BlockWork {
    // The block after the first run-length step, then turned to its least rotation.
    std::vector<std::uint8_t> block;
    // The suffix array, then the coded symbols two to a word.
    std::vector<std::uint32_t> words;
    // The last column of the sorted rotations.
    std::vector<std::uint8_t> last;
};

struct Bzip2EncodedBlock {
    // The block from its marker on, in bits [0, end_bit), to be laid into a stream at any bit.
    std::vector<std::uint8_t> bits;
    std::uint64_t end_bit = 0;
    std::uint32_t crc = 0;
};

// One bzip2 block holding data, which the first run-length step must keep within limit bytes
// (the caller cuts the input so; 100000 times the level less 19, as libbz2 counts); empty
// data has no block.
Bzip2EncodedBlock encode_bzip2_block(std::span<const std::uint8_t> data, std::size_t limit, Bzip2BlockWork& work);

}  // namespace zip_service::codec
