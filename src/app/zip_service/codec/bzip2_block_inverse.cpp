/*
 * Decodes one bzip2 block from a bit range and undoes its Burrows-Wheeler transform. start()
 * parses the header, selectors and code tables, expands the symbols into tt_ and links the entries
 * into a chain. read() then walks that chain, undoes the first run-length step and keeps a running
 * CRC, which it compares at the block's end. read() gives data only after start() returned
 * Decoded, and the state kept between calls lets the output be taken in pieces of any size.
 */
#include "bzip2_block_inverse.h"

#include "bzip2_bits.h"
#include "bzip2_codes.h"
#include "bzip2_crc.h"
#include "bzip2_scratch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace zip_service::codec {

namespace {

using bzip2_codes::Bits;
using bzip2_codes::MAX_ALPHA_SIZE;
using bzip2_codes::MAX_CODE_LENGTH;
using bzip2_codes::Table;

constexpr int kMaxGroups = 6;
constexpr std::uint32_t kMaxSelectors = 18002;
constexpr int kGroupSize = 50;

// Moves the byte at index to the front. Most indices are small, and a call to memmove for a
// few bytes costs more than the move.
inline std::uint8_t move_to_front(std::uint8_t* list, int index)
{
    const std::uint8_t moved = list[index];
    if constexpr (std::endian::native == std::endian::little) {
        if (index < 8) {
            // The first index + 1 bytes as one word, shifted by a byte with the moved one in front.
            std::uint64_t word;
            // Reads and writes 8 bytes whatever the index, so the list must be at least that long.
            std::memcpy(&word, list, 8);
            const unsigned bits = 8u * static_cast<unsigned>(index + 1);
            // Index 7 covers the whole word, and shifting a 64-bit value by 64 is undefined, hence
            // the separate case.
            const std::uint64_t mask = bits == 64 ? ~std::uint64_t {0} : (std::uint64_t {1} << bits) - 1;
            // With a b c d and index 2 the mask covers three bytes: the shift gives c a b there,
            // and d stays from the old word.
            word = (word & ~mask) | (((word << 8) | moved) & mask);
            std::memcpy(list, &word, 8);
            return moved;
        }
    }
    std::memmove(list + 1, list, static_cast<std::size_t>(index));
    list[0] = moved;
    return moved;
}

}  // namespace

Bzip2BlockInverse::~Bzip2BlockInverse()
{
    if (!tt_)
        return;
    // The table must go back to whichever allocator start() took it from.
    if (scratch_)
        Bzip2Scratch::release(scratch_, tt_);
    else
        std::free(tt_);
}

Bzip2BlockInverse::Start Bzip2BlockInverse::start(int level, const std::uint8_t* data, std::size_t size,
                                                  std::uint64_t first, std::uint64_t count)
{
    // Stays set on every early return, so read() gives nothing unless the block was decoded to its
    // end.
    failed_ = true;
    Bits bits(data, size, first, first + count);
    // Read in a statement of its own, because the operands of | have no fixed order of evaluation.
    const std::uint64_t magic_high = bits.get(24);
    if ((magic_high << 24 | bits.get(24)) != bzip2_bits::BLOCK_MAGIC)
        return Start::Broken;
    stored_crc_ = bits.get(16) << 16;
    stored_crc_ |= bits.get(16);
    if (bits.bit())
        return Start::Randomised;
    const std::uint32_t most = 100000u * static_cast<std::uint32_t>(level);
    const std::uint32_t original = bits.get(24);
    if (original > 10 + most)
        return Start::Broken;

    // The bytes in use.
    std::uint8_t unseq[256];
    int in_use = 0;
    // Two levels of bitmap: one bit for each range of 16 byte values, then 16 bits for each range
    // present. Bit 4 of the first with bit 1 of its second means byte 65.
    const std::uint32_t ranges = bits.get(16);
    for (int i = 0; i < 16; ++i) {
        if (!(ranges & (0x8000u >> i)))
            continue;
        const std::uint32_t used = bits.get(16);
        for (int j = 0; j < 16; ++j)
            if (used & (0x8000u >> j))
                unseq[in_use++] = static_cast<std::uint8_t>(i * 16 + j);
    }
    if (in_use == 0 || bits.overrun())
        return Start::Broken;
    // The two run symbols, in_use - 1 move-to-front positions and the end-of-block symbol.
    const int alpha_size = in_use + 2;

    // The tables' selectors, moved to the front.
    const int groups = static_cast<int>(bits.get(3));
    if (groups < 2 || groups > kMaxGroups)
        return Start::Broken;
    std::uint32_t selectors = bits.get(15);
    if (selectors < 1)
        return Start::Broken;
    std::vector<std::uint8_t> selector(std::min(selectors, kMaxSelectors));
    std::uint8_t order[kMaxGroups];
    for (int i = 0; i < groups; ++i)
        order[i] = static_cast<std::uint8_t>(i);
    for (std::uint32_t i = 0; i < selectors; ++i) {
        int j = 0;
        // Each selector is a position in unary: 110 is position 2, which turns the order 0 1 2
        // into 2 0 1.
        while (bits.bit()) {
            if (++j >= groups)
                return Start::Broken;
        }
        if (bits.overrun())
            return Start::Broken;
        // Selectors past the most a block can use are read and ignored, as libbz2 does.
        if (i < kMaxSelectors) {
            const std::uint8_t table = order[j];
            std::memmove(order + 1, order, static_cast<std::size_t>(j));
            order[0] = table;
            selector[i] = table;
        }
    }
    selectors = std::min(selectors, kMaxSelectors);

    // The code lengths, each a step from the one before.
    std::vector<Table> tables(static_cast<std::size_t>(groups));
    for (int t = 0; t < groups; ++t) {
        std::uint8_t length[MAX_ALPHA_SIZE];
        int current = static_cast<int>(bits.get(5));
        for (int i = 0; i < alpha_size; ++i) {
            for (;;) {
                // Checked before each step, so a length never leaves its range by more than one
                // and a segment that runs out ends the loop.
                if (current < 1 || current > MAX_CODE_LENGTH || bits.overrun())
                    return Start::Broken;
                if (!bits.bit())
                    break;
                // A set bit announces a step and the next gives its direction: 10 lengthens, 11
                // shortens, and a lone 0 accepts the length.
                current += bits.bit() ? -1 : 1;
            }
            length[i] = static_cast<std::uint8_t>(current);
        }
        tables[static_cast<std::size_t>(t)].build(length, alpha_size);
    }

    // The symbols: runs of the front byte (RUNA, RUNB) and moves to the front.
    if (!tt_) {
        tt_size_ = most;
        tt_ = static_cast<std::uint32_t*>(scratch_ ? Bzip2Scratch::allocate(scratch_, static_cast<int>(most), 4)
                                                   : std::malloc(std::size_t {most} * 4));
        if (!tt_)
            return Start::Broken;
    }
    std::uint8_t mtf[256];
    for (int i = 0; i < 256; ++i)
        mtf[i] = static_cast<std::uint8_t>(i);
    std::uint32_t counts[256] = {};
    const int end_of_block = in_use + 1;
    std::uint32_t n = 0;
    std::uint32_t group = 0;
    int left_in_group = 0;
    const Table* table = nullptr;
    const auto next_symbol = [&]() -> int {
        if (left_in_group == 0) {
            if (group >= selectors)
                return -1;
            // A new table is chosen for every 50 symbols; running out of selectors before the
            // end-of-block symbol breaks the block.
            table = &tables[selector[group++]];
            left_in_group = kGroupSize;
        }
        --left_in_group;
        return table->decode(bits);
    };
    int symbol = next_symbol();
    for (;;) {
        if (symbol < 0)
            return Start::Broken;
        if (symbol == end_of_block)
            break;
        if (symbol <= 1) {
            std::uint32_t run = 0;
            std::uint32_t weight = 1;
            do {
                // Limits a run to 21 digits, so run stays below 2^22 and cannot overflow before
                // the check against the block size.
                if (weight >= (2u << 20))
                    return Start::Broken;
                // Symbol 0 adds the weight once and symbol 1 twice: 0 then 1 gives 1 + 4 = 5.
                run += weight << symbol;
                weight <<= 1;
                symbol = next_symbol();
            } while (symbol == 0 || symbol == 1);
            const std::uint8_t byte = unseq[mtf[0]];
            // n never exceeds most, so the subtraction cannot wrap.
            if (run > most - n)
                return Start::Broken;
            counts[byte] += run;
            std::fill(tt_ + n, tt_ + n + run, byte);
            n += run;
            continue;
        }
        if (n >= most)
            return Start::Broken;
        // Position 0 is coded by the run symbols, so symbol 2 stands for position 1.
        const std::uint8_t byte = unseq[move_to_front(mtf, symbol - 1)];
        counts[byte]++;
        tt_[n++] = byte;
        symbol = next_symbol();
    }
    // The start row must exist, which also rejects an empty block, and the last code must end
    // exactly at the segment's end.
    if (original >= n || bits.position() != first + count)
        return Start::Broken;

    // The inverse transform: each entry keeps its byte below and the next position above.
    std::uint32_t next[256];
    std::uint32_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        // The first sorted row that begins with byte i.
        next[i] = sum;
        sum += counts[i];
    }
    // For the last column b a a, next is 0 for a and 2 for b, and the entries get 1, 2 and 0 above
    // their bytes. From row 0 the walk visits 1, 2, 0 and reads a a b. Only bits above the low
    // byte are set, so bytes not yet visited stay intact.
    for (std::uint32_t i = 0; i < n; ++i)
        tt_[next[tt_[i] & 0xFF]++] |= i << 8;
    length_ = n;
    position_ = tt_[original] >> 8;
    used_ = 0;
    run_ = 0;
    repeat_ = 0;
    crc_ = 0xFFFFFFFFu;
    failed_ = false;
    ended_ = false;
    return Start::Decoded;
}

std::size_t Bzip2BlockInverse::read(std::uint8_t* out, std::size_t n)
{
    if (failed_ || ended_)
        return 0;
    std::size_t made = 0;
    std::uint32_t position = position_;
    std::uint32_t used = used_;
    unsigned run = run_;
    std::uint8_t last = last_;
    const std::uint32_t* tt = tt_;
    while (made < n) {
        if (repeat_ > 0) {
            const std::size_t take = std::min<std::size_t>(repeat_, n - made);
            std::memset(out + made, last, take);
            made += take;
            repeat_ -= static_cast<std::uint32_t>(take);
            continue;
        }
        // Seen only while there is room in out: when the last byte fills the buffer, the next call
        // finds the end and checks the CRC.
        if (used == length_) {
            ended_ = true;
            break;
        }
        position = tt[position];
        const auto byte = static_cast<std::uint8_t>(position & 0xFF);
        position >>= 8;
        ++used;
        // The byte after four equal ones is a count, not data: a a a a 3 gives seven. Resetting
        // run lets the next byte start afresh even if it equals last.
        if (run == 4) {
            repeat_ = byte;
            run = 0;
            continue;
        }
        run = run > 0 && byte == last ? run + 1 : 1;
        last = byte;
        out[made++] = byte;
    }
    // Covers just this call's output, repeats included, so the CRC builds up from call to call.
    crc_ = bzip2_crc_update(crc_, {out, made});
    // Four equal bytes promise a count of more; a block that ends there is broken.
    if (ended_ && (run == 4 || ~crc_ != stored_crc_))
        failed_ = true;
    position_ = position;
    used_ = used;
    run_ = run;
    last_ = last;
    // On a fault the bytes already in out are not reported, but those from earlier calls were
    // handed over before the check.
    return failed_ ? 0 : made;
}

}  // namespace zip_service::codec
