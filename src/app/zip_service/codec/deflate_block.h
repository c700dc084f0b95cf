#pragma once

// The one place that runs zlib's deflate: whole buffers for small ZIP entries and the
// blocks of the block-parallel encoder, on streams taken from a DeflateStreams.

#include "zip_service/codec/encoder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zip_service::codec {

struct DeflatedBlock {
    std::vector<std::uint8_t> out;
    std::uint32_t crc = 0;
    std::size_t size = 0;
};

// Compresses data primed with dictionary (the 32 KiB before it). Not last, it ends with a
// sync flush on a byte boundary without the final-block bit, which is what lets blocks be
// laid end to end as one stream; last, it ends the stream.
DeflatedBlock deflate_block(DeflateStreams& streams, std::span<const std::uint8_t> dictionary,
                            std::span<const std::uint8_t> data, bool last);

}  // namespace zip_service::codec
