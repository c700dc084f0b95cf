/*
 * Advances a CRC register over a buffer with tables built at compile time: one loop takes eight
 * bytes a step, a second the rest. The register is returned uncomplemented, so consecutive pieces
 * can be chained.
 */
#include "bzip2_crc.h"

#include <array>
#include <cstddef>

namespace zip_service::codec {

namespace {

// Eight tables let the CRC take eight bytes a step: table k gives a byte's effect k bytes on.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables make_crc_tables()
{
    CrcTables t {};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t c = b << 24;
        for (int k = 0; k < 8; ++k)
            c = c & 0x80000000u ? (c << 1) ^ 0x04c11db7u : c << 1;
        t[0][b] = c;
    }
    // Appends a zero byte to the previous table's entry, so table k - 1 must be complete first:
    // t[0][1] is 0x04c11db7, and t[1][1] is 0xc11db700 ^ t[0][4] = 0xd219c1dc.
    for (std::size_t k = 1; k < 8; ++k)
        for (std::uint32_t b = 0; b < 256; ++b)
            t[k][b] = (t[k - 1][b] << 8) ^ t[0][t[k - 1][b] >> 24];
    return t;
}

constexpr CrcTables kCrc = make_crc_tables();

std::uint32_t big_endian32(const std::uint8_t* p)
{
    // Shifts make the result independent of host byte order and alignment.
    return std::uint32_t {p[0]} << 24 | std::uint32_t {p[1]} << 16 | std::uint32_t {p[2]} << 8 | p[3];
}

}  // namespace

std::uint32_t bzip2_crc_update(std::uint32_t crc, std::span<const std::uint8_t> data)
{
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    for (; n >= 8; n -= 8, p += 8) {
        // The old register overlaps only the first four bytes; the first has seven bytes after it,
        // hence table 7.
        const std::uint32_t a = crc ^ big_endian32(p);
        const std::uint32_t b = big_endian32(p + 4);
        crc = kCrc[7][a >> 24] ^ kCrc[6][(a >> 16) & 0xff] ^ kCrc[5][(a >> 8) & 0xff] ^ kCrc[4][a & 0xff] ^
            kCrc[3][b >> 24] ^ kCrc[2][(b >> 16) & 0xff] ^ kCrc[1][(b >> 8) & 0xff] ^ kCrc[0][b & 0xff];
    }
    // At most seven bytes remain; empty data returns crc unchanged.
    for (; n > 0; --n, ++p)
        crc = (crc << 8) ^ kCrc[0][(crc >> 24) ^ *p];
    return crc;
}

}  // namespace zip_service::codec
