#pragma once

#include "zip_service/codec/decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zip_service::codec {

struct DecodedHead::State {
    std::size_t budget = 0;
    std::vector<std::uint8_t> data;
    // Set at the first block that did not fit: nothing after it is kept.
    bool sealed = false;
    // The bit at which the block after data begins, and the stream's state there.
    std::uint64_t resume_bit = 0;
    std::uint32_t stream_crc = 0;
    int level = 0;
    std::uint64_t streams = 0;
};

}  // namespace zip_service::codec
