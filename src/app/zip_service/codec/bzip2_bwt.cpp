#include "bzip2_bwt.h"

#include "zip_service/codec/codec_error.h"

#include <divsufsort.h>

#include <algorithm>
#include <cstring>

namespace zip_service::codec {

namespace {

struct LeastRotation {
    std::size_t start = 0;
    // The length of the Lyndon word w of which the least rotation is a power.
    std::size_t root = 0;
};

// Where the lexicographically least rotation of s starts: Duval's factorisation run over s
// twice, without making the doubled copy. It starts at the first place of the least byte, so
// that every Lyndon factor starts with that byte (the first does, and no later one is
// greater); the search for where a factor may start again is then a search for one byte.
// From the last factor's start the doubled string is a prefix of w w w..., which Duval's scan
// reads to its end with period |w|.
LeastRotation least_rotation(std::span<const std::uint8_t> s, std::uint8_t least)
{
    const std::size_t n = s.size();
    const std::uint8_t* data = s.data();
    const auto base = static_cast<std::size_t>(static_cast<const std::uint8_t*>(std::memchr(data, least, n)) - data);
    // Position i of the doubled string, from base on.
    const auto place = [&](std::size_t i) {
        std::size_t p = base + i;
        if (p >= n)
            p -= n;
        if (p >= n)
            p -= n;
        return p;
    };
    // The first position from j on that holds the least byte, or 2n.
    const auto next_least = [&](std::size_t j) {
        while (j < 2 * n) {
            const std::size_t p = place(j);
            const std::size_t length = std::min(n - p, 2 * n - j);
            if (const void* hit = std::memchr(data + p, least, length))
                return j + static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - (data + p));
            j += length;
        }
        return 2 * n;
    };
    std::size_t i = 0, start = 0, root = n;
    while (i < n) {
        start = i;
        std::size_t j = i + 1, k = i;
        while (j < 2 * n) {
            if (k == i) {
                // Bytes above the least keep k at the factor's start.
                j = next_least(j);
                if (j == 2 * n)
                    break;
                k = i + 1;
                ++j;
                continue;
            }
            const std::uint8_t a = data[place(k)], b = data[place(j)];
            if (a > b)
                break;
            k = a < b ? i : k + 1;
            ++j;
        }
        root = j - k;
        while (i <= k)
            i += root;
    }
    return {place(start), root};
}

}  // namespace

// Suffix order and rotation order part only where one suffix is a prefix of another. A
// Lyndon word w has no border and is less than each of its proper suffixes, so where w[j..]
// is a prefix of w[i..], the rotation at j goes on with w itself against a proper suffix of w
// and is the smaller, as the suffix is: for w both orders agree, and as w is least of its
// suffixes, suffix 0 sorts first and the row of the sentinel never falls between. The block,
// turned to its least rotation, is w^m; its sorted rotations are those of w, each m times.
std::uint32_t rotation_bwt(std::span<std::uint8_t> block, std::uint8_t least, std::span<std::int32_t> suffixes,
                           std::uint8_t* last)
{
    const std::size_t n = block.size();
    if (n == 0)
        return 0;
    const auto [turn, root] = least_rotation(block, least);
    std::rotate(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(turn), block.end());
    if (n % root != 0 || suffixes.size() < root)
        throw CodecError(CodecFault::Failed, "bzip2로 압축하지 못했습니다.", "rotation_bwt: no Lyndon root");
    if (divsufsort(block.data(), suffixes.data(), static_cast<saidx_t>(root)) != 0)
        throw CodecError(CodecFault::Failed, "bzip2로 압축하지 못했습니다.", "divsufsort failed");
    // The block began turn bytes before the least rotation's start.
    const auto own = static_cast<std::int32_t>((n - turn) % n % root);
    const std::size_t repeats = n / root;
    std::size_t own_row = 0;
    if (repeats == 1) {
        last[0] = block[n - 1];
        for (std::size_t row = 1; row < n; ++row) {
            const std::int32_t at = suffixes[row];
            last[row] = block[static_cast<std::size_t>(at) - 1];
            if (at == own)
                own_row = row;
        }
    } else {
        for (std::size_t row = 0; row < root; ++row) {
            const std::int32_t at = suffixes[row];
            std::fill_n(last + row * repeats, repeats, block[at == 0 ? root - 1 : static_cast<std::size_t>(at) - 1]);
            if (at == own)
                own_row = row;
        }
    }
    return static_cast<std::uint32_t>(own_row * repeats);
}

}  // namespace zip_service::codec
