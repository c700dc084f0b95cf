#include "bzip2_marker_scan.h"

#include "bzip2_bits.h"

#include <array>

namespace zip_service::codec {

using namespace bzip2_bits;

namespace {

// The two bytes that a marker starting at bit s of a byte fills in the next two,
// for every s and both markers, as a set of 16-bit values.
constexpr std::array<std::uint64_t, 1024> marker_key_table()
{
    std::array<std::uint64_t, 1024> table {};
    for (std::uint64_t marker : {BLOCK_MAGIC, END_MAGIC}) {
        for (unsigned s = 0; s < 8; ++s) {
            const unsigned key = static_cast<unsigned>(marker >> (24 + s)) & 0xffffu;
            table[key / 64] |= std::uint64_t {1} << (key % 64);
        }
    }
    return table;
}

constexpr std::array<std::uint64_t, 1024> kMarkerKeys = marker_key_table();

}  // namespace

Bzip2Marker classify_bzip2_marker(std::uint64_t bits48)
{
    return bits48 == BLOCK_MAGIC ? Bzip2Marker::Block : bits48 == END_MAGIC ? Bzip2Marker::End : Bzip2Marker::None;
}

// A marker starting at bit s of byte i - 1 fills bytes i and i + 1 whatever s is; those
// two bytes are looked up in a table of the sixteen values they can take, and only the
// rare hit is checked bit by bit. Scanning every bit offset directly took a tenth of the
// decoder's time, on the thread that feeds the workers.
Bzip2Candidate next_bzip2_marker(Bzip2BitWindow& window, std::uint64_t after)
{
    Bzip2Candidate c;
    const std::uint64_t first = after + 1;
    for (std::uint64_t i = first / 8 + 1;;) {
        // A marker begun in byte i - 1 ends by byte i + 5; the stream goes on after it.
        if (!window.have_bits((i + 6) * 8)) {
            c.input_ended = true;
            return c;
        }
        const std::uint64_t last = window.end_byte() - 6;
        for (; i <= last; ++i) {
            const std::uint64_t lowest = (i - 1) * 8;
            if (lowest > after && lowest - after > MAX_BZIP2_BLOCK_BITS)
                return c;
            const unsigned key = unsigned {window.byte_at(i)} << 8 | window.byte_at(i + 1);
            if (!(kMarkerKeys[key / 64] >> (key % 64) & 1))
                continue;
            for (unsigned s = 0; s < 8; ++s) {
                const std::uint64_t start = lowest + s;
                if (start < first)
                    continue;
                if (start - after > MAX_BZIP2_BLOCK_BITS)
                    return c;
                if (const Bzip2Marker m = classify_bzip2_marker(window.peek_bits(start, 48)); m != Bzip2Marker::None)
                    return {false, start, m};
            }
        }
    }
}

}  // namespace zip_service::codec
