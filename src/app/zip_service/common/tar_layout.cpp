/*
 * Reads a number from a TAR header field, in base-256 or octal, and clamps it to the 64-bit range
 * instead of letting it wrap.
 */
#include "common/tar_layout.h"

#include <cstdint>

namespace zip_service {

std::int64_t tar_number(const unsigned char* field, std::size_t length)
{
    if (field[0] & 0x80) {
        // Two's complement in the field's bytes, the first byte's top bit aside.
        const unsigned char sign = (field[0] & 0x40) ? 0xFF : 0;
        std::uint64_t value = sign ? ~std::uint64_t {0} : 0;
        unsigned char byte = sign ? (field[0] | 0x80) : (field[0] & 0x7F);
        // Bytes before the last eight may only repeat the sign: twelve bytes of 0xFF give -1.
        for (; length > 8; --length) {
            if (byte != sign)
                return sign ? INT64_MIN : INT64_MAX;
            byte = *++field;
        }
        if ((byte ^ sign) & 0x80)
            return sign ? INT64_MIN : INT64_MAX;
        for (; length > 1; --length) {
            value = (value << 8) | byte;
            byte = *++field;
        }
        return static_cast<std::int64_t>((value << 8) | byte);
    }
    std::size_t i = 0;
    while (i < length && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < length && field[i] == '-') {
        negative = true;
        ++i;
    }
    // The octal text "0000644" gives 420; a blank field gives 0.
    std::int64_t value = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        // The limit is 2^60 - 1, from which one more digit reaches at most INT64_MAX.
        if (value > (INT64_MAX - 7) / 8)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 8 + (field[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace zip_service
