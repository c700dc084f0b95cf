/*
 * Builds integers from single bytes, so neither the machine's byte order nor the pointer's
 * alignment matters.
 */
#pragma once

// Little-endian fields of archive headers, read from bytes.

#include <cstddef>
#include <cstdint>

namespace zip_service {

// Bytes 34 12 with count 2 give 0x1234; count must not exceed 8, and that many bytes must be
// readable.
inline std::uint64_t read_le(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

inline std::uint16_t read_le16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(read_le(bytes, 2));
}

inline std::uint32_t read_le32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(read_le(bytes, 4));
}

inline std::uint64_t read_le64(const unsigned char* bytes)
{
    return read_le(bytes, 8);
}

}  // namespace zip_service
