#pragma once

// bzip2's CRC: CRC-32 with the polynomial taken most significant bit first (0x04c11db7,
// unreflected), which zlib's crc32 is not. libbz2 keeps its table to itself.

#include <cstdint>
#include <span>

namespace zip_service::codec {

// The running register after data, from crc (0xffffffff to start); the CRC is its complement.
std::uint32_t bzip2_crc_update(std::uint32_t crc, std::span<const std::uint8_t> data);

// The CRC of data, whole.
inline std::uint32_t bzip2_crc(std::span<const std::uint8_t> data)
{
    return ~bzip2_crc_update(0xffffffffu, data);
}

}  // namespace zip_service::codec
