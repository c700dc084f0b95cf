#pragma once

// What reading a bzip2 block's codes takes: its bits, most significant first, and its coding
// tables, decoded as libbz2 decodes them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zip_service::codec::bzip2_codes {

constexpr int MAX_ALPHA_SIZE = 258;
constexpr int MAX_CODE_LENGTH = 20;
constexpr int CODE_SLOTS = 23;  // libbz2 keeps its base and limit vectors this long
// Codes up to this long are found by one look-up; longer ones bit by bit, as libbz2 finds all.
constexpr int FAST_BITS = 10;

// Bits from first to end, most significant first. Reading past end is a fault: the block
// would run on into what follows it.
class Bits {
public:
    Bits(const std::uint8_t* data, std::size_t size, std::uint64_t first, std::uint64_t end)
        : data_(data), size_(size), next_byte_(first / 8), end_(end), position_(first)
    {
        fill();
        const unsigned skip = static_cast<unsigned>(first % 8);
        acc_ <<= skip;
        count_ -= skip;
    }

    bool overrun() const { return overrun_; }
    std::uint64_t position() const { return position_; }

    // Up to 24 bits; 0 bits past the end, with overrun() set.
    std::uint32_t get(unsigned n)
    {
        if (count_ < n)
            fill();
        if (position_ + n > end_) {
            overrun_ = true;
            position_ = end_;
            return 0;
        }
        const auto value = static_cast<std::uint32_t>(acc_ >> (64 - n));
        acc_ <<= n;
        count_ -= n;
        position_ += n;
        return value;
    }
    std::uint32_t bit() { return get(1); }

    // The next n bits without taking them, zeros past the data.
    std::uint32_t peek(unsigned n)
    {
        if (count_ < n)
            fill();
        return static_cast<std::uint32_t>(acc_ >> (64 - n));
    }
    // Takes n bits already peeked at.
    bool skip(unsigned n)
    {
        if (position_ + n > end_) {
            overrun_ = true;
            position_ = end_;
            return false;
        }
        acc_ <<= n;
        count_ -= n;
        position_ += n;
        return true;
    }

private:
    void fill()
    {
        while (count_ <= 56) {
            const std::uint64_t byte = next_byte_ < size_ ? data_[next_byte_] : 0;
            ++next_byte_;
            acc_ |= byte << (56 - count_);
            count_ += 8;
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_byte_;
    std::uint64_t end_;
    std::uint64_t position_;
    std::uint64_t acc_ = 0;
    unsigned count_ = 0;
    bool overrun_ = false;
};

// One coding table: libbz2's canonical limit, base and perm vectors, which define what a
// code means even where the lengths do not make a proper prefix code, and a table of
// the first FAST_BITS bits that was made by running that same decoding on every prefix.
struct Table {
    std::int32_t limit[CODE_SLOTS] {};
    std::int32_t base[CODE_SLOTS] {};
    std::int32_t perm[MAX_ALPHA_SIZE] {};
    int symbols = 0;  // perm's entries that were filled
    int min_length = 0;
    // symbol << 5 | length, or 0 when the code is longer or its decoding fails.
    std::uint16_t fast[1 << FAST_BITS] {};

    void build(const std::uint8_t* length, int alpha_size)
    {
        int min = 32;
        int max = 0;
        for (int i = 0; i < alpha_size; ++i) {
            min = std::min<int>(min, length[i]);
            max = std::max<int>(max, length[i]);
        }
        int pp = 0;
        for (int i = min; i <= max; ++i)
            for (int j = 0; j < alpha_size; ++j)
                if (length[j] == i)
                    perm[pp++] = j;
        symbols = pp;
        std::fill(std::begin(base), std::end(base), 0);
        for (int i = 0; i < alpha_size; ++i)
            base[length[i] + 1]++;
        for (int i = 1; i < CODE_SLOTS; ++i)
            base[i] += base[i - 1];
        std::fill(std::begin(limit), std::end(limit), 0);
        std::int32_t vec = 0;
        for (int i = min; i <= max; ++i) {
            vec += base[i + 1] - base[i];
            limit[i] = vec - 1;
            vec <<= 1;
        }
        for (int i = min + 1; i <= max; ++i)
            base[i] = ((limit[i - 1] + 1) << 1) - base[i];
        min_length = min;

        for (std::uint32_t prefix = 0; prefix < (1u << FAST_BITS); ++prefix) {
            fast[prefix] = 0;
            if (min > FAST_BITS)
                continue;
            int n = min;
            std::int32_t zvec = static_cast<std::int32_t>(prefix >> (FAST_BITS - n));
            while (n <= FAST_BITS && zvec > limit[n]) {
                ++n;
                if (n <= FAST_BITS)
                    zvec = (zvec << 1) | static_cast<std::int32_t>((prefix >> (FAST_BITS - n)) & 1);
            }
            if (n > FAST_BITS)
                continue;
            const std::int32_t index = zvec - base[n];
            if (index < 0 || index >= symbols)
                continue;
            fast[prefix] = static_cast<std::uint16_t>((perm[index] << 5) | n);
        }
    }

    // The next symbol, or -1 on a fault.
    int decode(Bits& bits) const
    {
        const std::uint16_t hit = fast[bits.peek(FAST_BITS)];
        if (hit != 0)
            return bits.skip(hit & 31u) ? hit >> 5 : -1;
        int n = min_length;
        std::int32_t zvec = static_cast<std::int32_t>(bits.get(static_cast<unsigned>(n)));
        for (;;) {
            if (n > MAX_CODE_LENGTH || bits.overrun())
                return -1;
            if (zvec <= limit[n])
                break;
            ++n;
            zvec = (zvec << 1) | static_cast<std::int32_t>(bits.bit());
        }
        const std::int32_t index = zvec - base[n];
        // libbz2 refuses an index past its vector; one past the symbols it filled in would
        // read what a block before left there, so it is a fault here.
        if (index < 0 || index >= symbols)
            return -1;
        return perm[index];
    }
};

}  // namespace zip_service::codec::bzip2_codes
