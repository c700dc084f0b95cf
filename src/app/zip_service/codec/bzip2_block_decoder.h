#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zip_service::codec {

// One bzip2 block cut out of a stream: bytes holding bits [skip, skip + count).
struct Bzip2Segment {
    std::vector<std::uint8_t> bytes;
    unsigned skip = 0;
    std::uint64_t count = 0;
};

struct Bzip2Block {
    bool ok = false;
    std::vector<std::uint8_t> out;
    std::uint32_t crc = 0;
};

// Decodes a segment as a stream of its own: the block behind a stream header
// of the same block size, followed by an end marker carrying the block's CRC
// as the stream CRC. libbz2 then checks the block CRC against the data and
// that the block ends exactly where the segment does. ok is false on any fault,
// which the caller treats as "not a whole block" rather than as corruption.
Bzip2Block decode_bzip2_block(int level, const Bzip2Segment& segment);

}  // namespace zip_service::codec
