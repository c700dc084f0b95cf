#pragma once

// Little-endian fields, as gzip, ZIP and the TAR family's compressed streams store them:
// read from bytes and stored into them, whatever the machine's own byte order.

#include <cstddef>
#include <cstdint>

namespace zip_service {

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

// The low count bytes of value, lowest first.
inline void store_le(unsigned char* bytes, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void store_le32(unsigned char* bytes, std::uint32_t value)
{
    store_le(bytes, value, 4);
}

}  // namespace zip_service
