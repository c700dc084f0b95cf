#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zip_service::codec::bzip2_huffman {

// The symbols after move-to-front: RUNA, RUNB, the positions 1..255 and the end of block.
constexpr unsigned MAX_ALPHABET = 258;
constexpr unsigned MAX_TABLES = 6;
// Symbols coded by one table before the next selector.
constexpr std::size_t GROUP_SIZE = 50;
// libbz2's own encoder keeps codes this short (decoders read up to 20).
constexpr unsigned MAX_CODE_LENGTH = 17;

using Lengths = std::array<std::uint8_t, MAX_ALPHABET>;

// Lengths of a complete prefix code over alphabet symbols, none longer than limit. A symbol
// that never occurs is counted once: every symbol of the alphabet needs a code.
void code_lengths(std::span<const std::uint32_t> freq, unsigned limit, std::uint8_t* lengths);

// Canonical codes from lengths, as bzip2 decoders rebuild them: shorter first, then by symbol.
void assign_codes(const std::uint8_t* lengths, unsigned alphabet, std::uint32_t* codes);

// Symbols two to a 32-bit word, the first in the low half: they take the memory of the suffix
// array, which is free once the transform is done, instead of as much again of their own.
struct PackedSymbols {
    std::uint32_t* words = nullptr;
    std::size_t count = 0;

    std::uint32_t operator[](std::size_t i) const { return (words[i >> 1] >> ((i & 1) * 16)) & 0xffff; }
    void push(std::uint32_t symbol)
    {
        if (count & 1)
            words[count >> 1] |= symbol << 16;
        else
            words[count >> 1] = symbol;
        ++count;
    }
};

// The tables a block is coded with and the table of each group of GROUP_SIZE symbols.
struct CodingPlan {
    unsigned tables = 0;
    std::array<Lengths, MAX_TABLES> lengths {};
    std::vector<std::uint8_t> selectors;
    // The symbols' length in bits as the selectors code them.
    std::uint64_t coded_bits = 0;
};

// Chooses tables for symbols (each below alphabet) the way libbz2 does: their number by the
// symbol count, first tables that share the alphabet by frequency, then rounds in which each
// group takes its cheapest table and each table is remade from the groups that took it.
CodingPlan plan_tables(const PackedSymbols& symbols, unsigned alphabet, std::span<const std::uint32_t> freq);

}  // namespace zip_service::codec::bzip2_huffman
