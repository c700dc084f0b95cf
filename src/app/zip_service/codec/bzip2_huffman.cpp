#include "bzip2_huffman.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace zip_service::codec::bzip2_huffman {

namespace {

// As libbz2: four rounds of choosing a table per group and remaking the tables.
constexpr int kRounds = 4;
// The first tables cost nothing for their share of the alphabet and this much elsewhere.
constexpr std::uint8_t kInside = 0;
constexpr std::uint8_t kOutside = 15;

unsigned table_count(std::size_t symbols)
{
    return symbols < 200 ? 2 : symbols < 600 ? 3 : symbols < 1200 ? 4 : symbols < 2400 ? 5 : 6;
}

// Each symbol's lengths in all tables in 16-bit lanes, so that a group's cost in every table
// is two sums: a group of 50 symbols of at most 17 bits stays far below a lane's limit.
struct LaneCosts {
    std::array<std::uint64_t, MAX_ALPHABET> low {};  // tables 0-3
    std::array<std::uint64_t, MAX_ALPHABET> high {};  // tables 4-5

    LaneCosts(const CodingPlan& plan, unsigned alphabet)
    {
        for (unsigned v = 0; v < alphabet; ++v) {
            for (unsigned t = 0; t < plan.tables; ++t) {
                const std::uint64_t len = plan.lengths[t][v];
                (t < 4 ? low[v] : high[v]) |= len << (16 * (t % 4));
            }
        }
    }
};

// Gives each group the table that codes it in the fewest bits (the first of equals); counts,
// when asked, the symbols each table then codes.
void choose_tables(const PackedSymbols& symbols, unsigned alphabet, CodingPlan& plan,
                   std::array<std::array<std::uint32_t, MAX_ALPHABET>, MAX_TABLES>* counts)
{
    const LaneCosts costs(plan, alphabet);
    plan.selectors.clear();
    plan.coded_bits = 0;
    for (std::size_t start = 0; start < symbols.count; start += GROUP_SIZE) {
        const std::size_t end = std::min(start + GROUP_SIZE, symbols.count);
        std::uint64_t low = 0, high = 0;
        for (std::size_t i = start; i < end; ++i) {
            const std::uint32_t v = symbols[i];
            low += costs.low[v];
            high += costs.high[v];
        }
        unsigned best = 0;
        std::uint32_t best_cost = UINT32_MAX;
        for (unsigned t = 0; t < plan.tables; ++t) {
            const auto cost = static_cast<std::uint32_t>(((t < 4 ? low : high) >> (16 * (t % 4))) & 0xffff);
            if (cost < best_cost) {
                best_cost = cost;
                best = t;
            }
        }
        plan.selectors.push_back(static_cast<std::uint8_t>(best));
        plan.coded_bits += best_cost;
        if (counts) {
            auto& count = (*counts)[best];
            for (std::size_t i = start; i < end; ++i)
                ++count[symbols[i]];
        }
    }
}

}  // namespace

void code_lengths(std::span<const std::uint32_t> freq, unsigned limit, std::uint8_t* lengths)
{
    const std::size_t n = freq.size();
    if (n < 2) {
        std::fill_n(lengths, n, std::uint8_t {1});
        return;
    }
    std::array<std::uint64_t, MAX_ALPHABET> weight {};
    for (std::size_t i = 0; i < n; ++i)
        weight[i] = std::max<std::uint32_t>(freq[i], 1);
    // Nodes are keyed by weight, then by the depth below them, so that of equal weights the
    // shallower joins first and the longest code stays short; leaves are 0..n-1.
    std::array<std::uint64_t, 2 * MAX_ALPHABET> key {};
    std::array<std::size_t, 2 * MAX_ALPHABET> parent {};
    std::array<std::uint8_t, 2 * MAX_ALPHABET> depth {};
    using Entry = std::pair<std::uint64_t, std::size_t>;
    for (;;) {
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
        for (std::size_t i = 0; i < n; ++i) {
            key[i] = weight[i] << 8;
            heap.push({key[i], i});
        }
        std::size_t next = n;
        while (heap.size() > 1) {
            const std::size_t a = heap.top().second;
            heap.pop();
            const std::size_t b = heap.top().second;
            heap.pop();
            const std::uint64_t below = std::max(key[a] & 0xff, key[b] & 0xff) + 1;
            key[next] = ((key[a] >> 8) + (key[b] >> 8)) << 8 | below;
            parent[a] = parent[b] = next;
            heap.push({key[next], next});
            ++next;
        }
        // Parents come after their children, so one pass from the root gives every depth.
        const std::size_t root = next - 1;
        depth[root] = 0;
        unsigned longest = 0;
        for (std::size_t i = root; i-- > 0;) {
            depth[i] = static_cast<std::uint8_t>(depth[parent[i]] + 1);
            if (i < n)
                longest = std::max<unsigned>(longest, depth[i]);
        }
        if (longest <= limit) {
            std::copy_n(depth.begin(), n, lengths);
            return;
        }
        // Flatter weights until the tree fits, as libbz2 does: halving keeps the order of the
        // frequent symbols while the rare ones draw level.
        for (std::size_t i = 0; i < n; ++i)
            weight[i] = 1 + weight[i] / 2;
    }
}

void assign_codes(const std::uint8_t* lengths, unsigned alphabet, std::uint32_t* codes)
{
    std::uint32_t code = 0;
    for (unsigned len = 1; len <= 20; ++len) {
        for (unsigned v = 0; v < alphabet; ++v)
            if (lengths[v] == len)
                codes[v] = code++;
        code <<= 1;
    }
}

CodingPlan plan_tables(const PackedSymbols& symbols, unsigned alphabet, std::span<const std::uint32_t> freq)
{
    CodingPlan plan;
    plan.tables = table_count(symbols.count);
    plan.selectors.reserve((symbols.count + GROUP_SIZE - 1) / GROUP_SIZE);

    // Each first table takes a run of the alphabet holding about an equal share of the
    // symbols; every other part gives its last symbol back, as libbz2 does, so that the
    // shares come out even.
    std::size_t remaining = symbols.count;
    unsigned start = 0;
    for (unsigned part = plan.tables; part > 0; --part) {
        const std::size_t target = remaining / part;
        unsigned end = start;
        std::size_t taken = 0;
        while (taken < target && end < alphabet)
            taken += freq[end++];
        if (end - 1 > start && part != plan.tables && part != 1 && (plan.tables - part) % 2 == 1)
            taken -= freq[--end];
        for (unsigned v = 0; v < alphabet; ++v)
            plan.lengths[part - 1][v] = v >= start && v < end ? kInside : kOutside;
        start = end;
        remaining -= taken;
    }

    std::array<std::array<std::uint32_t, MAX_ALPHABET>, MAX_TABLES> counts;
    for (int round = 0; round < kRounds; ++round) {
        for (auto& count : counts)
            count.fill(0);
        choose_tables(symbols, alphabet, plan, &counts);
        for (unsigned t = 0; t < plan.tables; ++t)
            code_lengths(std::span(counts[t]).first(alphabet), MAX_CODE_LENGTH, plan.lengths[t].data());
    }
    // The tables were remade after the groups chose; choosing once more with the tables as
    // they stand can only shorten the data.
    choose_tables(symbols, alphabet, plan, nullptr);
    return plan;
}

}  // namespace zip_service::codec::bzip2_huffman
