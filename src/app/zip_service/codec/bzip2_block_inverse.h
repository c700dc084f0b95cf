#pragma once

// A bzip2 block decoded here rather than by libbz2, which spends most of a decode looking up
// its Huffman codes one bit at a time and keeps the inverse transform's state in memory it
// must reload for every byte. What it accepts and refuses is libbz2's, step by step: the same
// header fields and limits, the same code lengths, selectors and runs, the same checks of
// the original pointer and of the block's end, and the CRC of the data at the end. A block
// that asks for the old randomisation is left to libbz2 (Start::Randomised).

#include <cstddef>
#include <cstdint>

namespace zip_service::codec {

class Bzip2Scratch;

class Bzip2BlockInverse {
public:
    // scratch, when given, holds the transform's vector and outlives the block.
    explicit Bzip2BlockInverse(Bzip2Scratch* scratch = nullptr) : scratch_(scratch) { }
    ~Bzip2BlockInverse();
    Bzip2BlockInverse(const Bzip2BlockInverse&) = delete;
    Bzip2BlockInverse& operator=(const Bzip2BlockInverse&) = delete;

    enum class Start { Decoded, Broken, Randomised };
    // Reads every symbol of the block whose magic stands at bit first of data (size bytes),
    // which must end exactly count bits further on; level is the stream's block size digit.
    Start start(int level, const std::uint8_t* data, std::size_t size, std::uint64_t first, std::uint64_t count);

    // The block's data from where the last call stopped; 0 at its end or on a fault.
    std::size_t read(std::uint8_t* out, std::size_t n);
    bool failed() const { return failed_; }

private:
    bool finish_run_check();

    Bzip2Scratch* scratch_;
    std::uint32_t* tt_ = nullptr;
    std::size_t tt_size_ = 0;
    std::uint32_t stored_crc_ = 0;
    std::uint32_t crc_ = 0xFFFFFFFFu;
    std::uint32_t length_ = 0;  // symbols in the block
    std::uint32_t used_ = 0;  // of them handed out
    std::uint32_t position_ = 0;
    std::uint32_t repeat_ = 0;  // copies of last_ still to give
    unsigned run_ = 0;  // equal bytes in a row so far, up to 4
    std::uint8_t last_ = 0;
    bool failed_ = false;
    bool ended_ = false;
};

}  // namespace zip_service::codec
