#pragma once

#include <cstdint>
#include <span>

namespace zip_service::codec {

// bzip2's Burrows-Wheeler transform: the last column of the sorted rotations of block (not of
// its suffixes), written to last, and the row at which the block itself stands (origPtr).
// block is left rotated to its least rotation; least is its least byte; suffixes is working
// memory of block.size() entries. Rows of equal rotations, which a periodic block has, may stand in any order: their
// last bytes are the same and any one of them decodes to the block.
std::uint32_t rotation_bwt(std::span<std::uint8_t> block, std::uint8_t least, std::span<std::int32_t> suffixes,
                           std::uint8_t* last);

}  // namespace zip_service::codec
