#include "bzip2_block_encoder.h"

#include "bzip2_bits.h"
#include "bzip2_bwt.h"
#include "bzip2_crc.h"
#include "bzip2_huffman.h"
#include "zip_service/codec/codec_error.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zip_service::codec {

using namespace bzip2_huffman;

namespace {

constexpr unsigned kRunA = 0;
constexpr unsigned kRunB = 1;
constexpr std::size_t kLongestRun = 255;
// Move-to-front positions below this are looked for byte by byte.
constexpr std::size_t kNearFront = 16;

// Bits most significant first into a buffer as large as the block can be; a block is
// written whole before it joins the stream, so nothing waits on a sink here.
class BlockBits {
public:
    explicit BlockBits(std::size_t most_bytes) : out_(most_bytes + 8) { }

    // count is at most 32.
    void put(std::uint32_t value, unsigned count)
    {
        acc_ = acc_ << count | value;
        waiting_ += count;
        if (waiting_ >= 32) {
            waiting_ -= 32;
            const auto word = static_cast<std::uint32_t>(acc_ >> waiting_);
            std::uint8_t* at = out_.data() + used_;
            at[0] = static_cast<std::uint8_t>(word >> 24);
            at[1] = static_cast<std::uint8_t>(word >> 16);
            at[2] = static_cast<std::uint8_t>(word >> 8);
            at[3] = static_cast<std::uint8_t>(word);
            used_ += 4;
        }
    }

    Bzip2EncodedBlock finish(std::uint32_t crc)
    {
        Bzip2EncodedBlock block;
        block.end_bit = std::uint64_t {used_} * 8 + waiting_;
        for (; waiting_ >= 8; waiting_ -= 8)
            out_[used_++] = static_cast<std::uint8_t>(acc_ >> (waiting_ - 8));
        if (waiting_ > 0)
            out_[used_++] = static_cast<std::uint8_t>(acc_ << (8 - waiting_));
        out_.resize(used_);
        block.bits = std::move(out_);
        block.crc = crc;
        return block;
    }

private:
    std::vector<std::uint8_t> out_;
    std::size_t used_ = 0;
    std::uint64_t acc_ = 0;
    unsigned waiting_ = 0;
};

// bzip2's first step: runs of 4 to 255 equal bytes become four of them and a count of the
// rest. Gives the block's length, which must stay within limit.
std::size_t first_run_length_step(std::span<const std::uint8_t> data, std::uint8_t* out, std::size_t limit)
{
    const std::size_t n = data.size();
    std::size_t used = 0;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t b = data[i];
        // Most bytes differ from the next.
        if (i + 1 < n && data[i + 1] != b && used < limit) {
            out[used++] = b;
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (run < kLongestRun && i + run < n && data[i + run] == b)
            ++run;
        const std::size_t coded = run < 4 ? run : 5;
        if (used + coded > limit)
            throw CodecError(CodecFault::Failed, "bzip2로 압축하지 못했습니다.", "bzip2 block over its limit");
        if (run < 4) {
            std::memset(out + used, b, run);
        } else {
            std::memset(out + used, b, 4);
            out[used + 4] = static_cast<std::uint8_t>(run - 4);
        }
        used += coded;
        i += run;
    }
    return used;
}

// Runs of zeros in bijective base 2, RUNA a digit of one and RUNB of two, lowest first.
void push_zero_run(std::size_t run, PackedSymbols& symbols, std::span<std::uint32_t> freq)
{
    while (run > 0) {
        const unsigned digit = run & 1 ? kRunA : kRunB;
        symbols.push(digit);
        ++freq[digit];
        run = (run - (digit == kRunA ? 1 : 2)) / 2;
    }
}

struct SymbolMap {
    std::array<bool, 256> used {};
    std::array<std::uint8_t, 256> index {};
    unsigned count = 0;
};

SymbolMap map_symbols(std::span<const std::uint8_t> block)
{
    SymbolMap map;
    for (std::uint8_t b : block)
        map.used[b] = true;
    for (unsigned b = 0; b < 256; ++b)
        if (map.used[b])
            map.index[b] = static_cast<std::uint8_t>(map.count++);
    return map;
}

// Move-to-front over the used bytes, zero runs as RUNA/RUNB, a position p as p + 1, and the
// end-of-block symbol last.
void move_to_front(std::span<const std::uint8_t> last, const SymbolMap& map, PackedSymbols& symbols,
                   std::span<std::uint32_t> freq)
{
    std::array<std::uint8_t, 256> order {};
    for (unsigned i = 0; i < map.count; ++i)
        order[i] = static_cast<std::uint8_t>(i);
    std::size_t zeros = 0;
    for (std::uint8_t b : last) {
        const std::uint8_t c = map.index[b];
        if (order[0] == c) {
            ++zeros;
            continue;
        }
        push_zero_run(zeros, symbols, freq);
        zeros = 0;
        // In text most bytes stand near the front, where shifting while searching beats a
        // call; in data that does not compress they stand anywhere, where memchr and memmove
        // go many bytes a step.
        std::size_t position = 1;
        while (position < kNearFront && order[position] != c)
            ++position;
        if (position < kNearFront) {
            for (std::size_t p = position; p > 0; --p)
                order[p] = order[p - 1];
        } else {
            const auto* found =
                static_cast<const std::uint8_t*>(std::memchr(order.data() + kNearFront, c, map.count - kNearFront));
            position = static_cast<std::size_t>(found - order.data());
            std::memmove(order.data() + 1, order.data(), position);
        }
        order[0] = c;
        symbols.push(static_cast<std::uint32_t>(position + 1));
        ++freq[position + 1];
    }
    push_zero_run(zeros, symbols, freq);
    symbols.push(map.count + 1);
    ++freq[map.count + 1];
}

void put_symbol_map(BlockBits& bits, const SymbolMap& map)
{
    std::uint32_t ranges = 0;
    for (unsigned r = 0; r < 16; ++r)
        for (unsigned b = 0; b < 16; ++b)
            if (map.used[r * 16 + b])
                ranges |= 0x8000u >> r;
    bits.put(ranges, 16);
    for (unsigned r = 0; r < 16; ++r) {
        if (!(ranges & (0x8000u >> r)))
            continue;
        std::uint32_t bytes = 0;
        for (unsigned b = 0; b < 16; ++b)
            if (map.used[r * 16 + b])
                bytes |= 0x8000u >> b;
        bits.put(bytes, 16);
    }
}

void put_tables(BlockBits& bits, const CodingPlan& plan, unsigned alphabet)
{
    bits.put(plan.tables, 3);
    bits.put(static_cast<std::uint32_t>(plan.selectors.size()), 15);
    // Selectors move-to-front coded, each position in unary.
    std::array<std::uint8_t, MAX_TABLES> order {0, 1, 2, 3, 4, 5};
    for (std::uint8_t selector : plan.selectors) {
        unsigned position = 0;
        while (order[position] != selector)
            ++position;
        std::memmove(order.data() + 1, order.data(), position);
        order[0] = selector;
        bits.put((1u << (position + 1)) - 2, position + 1);
    }
    // Each length as a step from the one before: 10 up, 11 down, 0 to stay.
    for (unsigned t = 0; t < plan.tables; ++t) {
        unsigned current = plan.lengths[t][0];
        bits.put(current, 5);
        for (unsigned v = 0; v < alphabet; ++v) {
            const unsigned len = plan.lengths[t][v];
            for (; current < len; ++current)
                bits.put(2, 2);
            for (; current > len; --current)
                bits.put(3, 2);
            bits.put(0, 1);
        }
    }
}

}  // namespace

Bzip2EncodedBlock encode_bzip2_block(std::span<const std::uint8_t> data, std::size_t limit, Bzip2BlockWork& work)
{
    if (data.empty())
        return {};
    const std::uint32_t crc = bzip2_crc(data);
    for (auto* buffer : {&work.block, &work.last})
        if (buffer->size() < limit)
            buffer->resize(limit);
    if (work.words.size() < limit)
        work.words.resize(limit);
    const std::size_t n = first_run_length_step(data, work.block.data(), limit);
    const std::span block(work.block.data(), n);
    const SymbolMap map = map_symbols(block);

    // int32_t may name the words: it is their signed counterpart.
    const auto least = static_cast<std::uint8_t>(std::find(map.used.begin(), map.used.end(), true) - map.used.begin());
    const std::uint32_t origin =
        rotation_bwt(block, least, std::span(reinterpret_cast<std::int32_t*>(work.words.data()), n), work.last.data());

    std::array<std::uint32_t, MAX_ALPHABET> freq {};
    const unsigned alphabet = map.count + 2;
    PackedSymbols symbols {work.words.data(), 0};
    move_to_front(std::span(work.last).first(n), map, symbols, std::span(freq).first(alphabet));
    const CodingPlan plan = plan_tables(symbols, alphabet, std::span(freq).first(alphabet));

    // The header and the symbol map take fewer than 64 bytes; a selector at most 6 bits; a
    // code length 1 bit and 2 for each step of at most 19 from the one before.
    BlockBits bits(64 + plan.selectors.size() + plan.tables * (1 + alphabet * 39 / 8) + plan.coded_bits / 8);
    bits.put(static_cast<std::uint32_t>(bzip2_bits::BLOCK_MAGIC >> 24), 24);
    bits.put(static_cast<std::uint32_t>(bzip2_bits::BLOCK_MAGIC & 0xffffff), 24);
    bits.put(crc, 32);
    bits.put(0, 1);  // not randomised
    bits.put(origin, 24);
    put_symbol_map(bits, map);
    put_tables(bits, plan, alphabet);

    // Each code with its length in the low byte.
    std::array<std::array<std::uint32_t, MAX_ALPHABET>, MAX_TABLES> codes {};
    for (unsigned t = 0; t < plan.tables; ++t) {
        assign_codes(plan.lengths[t].data(), alphabet, codes[t].data());
        for (unsigned v = 0; v < alphabet; ++v)
            codes[t][v] = codes[t][v] << 8 | plan.lengths[t][v];
    }
    for (std::size_t group = 0; group < plan.selectors.size(); ++group) {
        const auto& table = codes[plan.selectors[group]];
        const std::size_t end = std::min(symbols.count, (group + 1) * GROUP_SIZE);
        for (std::size_t i = group * GROUP_SIZE; i < end; ++i) {
            const std::uint32_t code = table[symbols[i]];
            bits.put(code >> 8, code & 0xff);
        }
    }
    return bits.finish(crc);
}

}  // namespace zip_service::codec
