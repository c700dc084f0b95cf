#pragma once

// The one place that runs zlib's deflate: the blocks of the block-parallel encoder, which
// a large ZIP entry needs as one stream, on streams taken from a DeflateStreams.

#include "zip_service/codec/encoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zip_service::codec {

// zlib's Deflate streams at one level, kept for reuse: one for each thread that compresses
// at a time, reset between uses, as a fresh stream costs about twice a reset on inputs of
// a few kilobytes. Safe to share between threads.
class DeflateStreams {
public:
    // CodecError for a level outside 0-9.
    explicit DeflateStreams(int level);
    ~DeflateStreams();
    DeflateStreams(const DeflateStreams&) = delete;
    DeflateStreams& operator=(const DeflateStreams&) = delete;

    struct Pool;

private:
    friend class DeflateLease;
    std::unique_ptr<Pool> pool_;
};

struct DeflatedBlock {
    std::vector<std::uint8_t> out;
    std::uint32_t crc = 0;
    std::size_t size = 0;
};

// Compresses data primed with dictionary (the 32 KiB before it). Not last, it ends with a
// sync flush on a byte boundary without the final-block bit, which is what lets blocks be
// laid end to end as one stream; last, it ends the stream. This is the one function that
// needs a streaming core: a preset dictionary and a flush that leaves the stream open are
// what zlib has and libdeflate, which compresses whole buffers only (whole_deflate.h),
// does not.
DeflatedBlock deflate_block(DeflateStreams& streams, std::span<const std::uint8_t> dictionary,
                            std::span<const std::uint8_t> data, bool last);

}  // namespace zip_service::codec
