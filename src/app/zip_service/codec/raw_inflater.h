#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zip_service::codec {

// One raw Deflate stream at a time, from whichever core this build uses. Errors
// are thrown as CodecError naming the container format.
class RawInflater {
public:
    struct Step {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        bool finished = false;
    };

    virtual ~RawInflater() = default;
    virtual void reset() = 0;
    virtual Step inflate(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t out_len) = 0;
    // After a finished step: consumed bytes that lie past the end of the stream.
    virtual std::span<const std::uint8_t> overread() const = 0;
    // CRC-32 of everything produced since reset().
    virtual std::uint32_t crc() const = 0;
};

std::unique_ptr<RawInflater> make_raw_inflater(const char* format);

class InputBuffer;

// One step of core over in: consumes what the core took, gives back what it
// read past the end of the stream, and throws when the input ends first.
// Returns 0 bytes only when the stream finished or input is still coming.
RawInflater::Step inflate_step(RawInflater& core, InputBuffer& in, std::uint8_t* out, std::size_t out_len,
                               const char* format);

}  // namespace zip_service::codec
