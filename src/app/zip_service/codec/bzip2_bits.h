#pragma once

#include "zip_service/codec/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zip_service::codec::bzip2_bits {

// bzip2 streams are a sequence of bit fields, most significant bit first, with
// blocks that start and end at any bit; these are its two 48-bit markers.
constexpr std::uint64_t BLOCK_MAGIC = 0x314159265359;
constexpr std::uint64_t END_MAGIC = 0x177245385090;
constexpr std::size_t HEADER_BITS = 32;  // "BZh" and the block size digit

// Up to 57 bits starting at bit, which must lie within size bytes.
std::uint64_t peek(const std::uint8_t* data, std::size_t size, std::uint64_t bit, unsigned count);

inline std::uint32_t combine_crc(std::uint32_t combined, std::uint32_t block_crc)
{
    return ((combined << 1) | (combined >> 31)) ^ block_crc;
}

// Collects bits and hands whole bytes to a sink as they fill.
class BitWriter {
public:
    explicit BitWriter(ByteSink& sink) : sink_(sink) { }
    void put(std::uint64_t value, unsigned count);
    // Copies count bits of data starting at bit first.
    void put_bits(const std::uint8_t* data, std::uint64_t first, std::uint64_t count);
    // Pads the last byte with zero bits and writes everything out.
    void flush();
    // Writes out every whole byte; the bits of a last partial byte wait for more.
    void hand_over() { drain(true); }
    // "BZh" and the block size digit.
    void put_stream_header(int level);
    // The end marker, the stream CRC, and the flush.
    void put_stream_end(std::uint32_t stream_crc);
    std::uint64_t bytes_written() const { return written_; }

private:
    void drain(bool all);

    ByteSink& sink_;
    std::vector<std::uint8_t> out_;
    std::uint64_t acc_ = 0;
    unsigned acc_bits_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace zip_service::codec::bzip2_bits
