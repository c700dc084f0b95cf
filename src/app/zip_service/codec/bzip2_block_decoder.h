#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bzip2_bits.h"
#include "bzip2_block_inverse.h"

#include <bzlib.h>

namespace zip_service::codec {

class Bzip2Scratch;

// One bzip2 block cut out of a stream: bytes holding bits [skip, skip + count).
struct Bzip2Segment {
    std::vector<std::uint8_t> bytes;
    unsigned skip = 0;
    std::uint64_t count = 0;
};

// Decodes a segment as one whole block: by Bzip2BlockInverse, which checks the block CRC
// against the data and that the block ends exactly where the segment does; a block of the old
// randomised kind by libbz2, as a stream of its own (the block behind a stream header of the
// same block size, followed by an end marker carrying the block's CRC as the stream CRC). A
// fault sets failed() rather than throwing: it may only mean the segment is not a whole block.
class Bzip2BlockReader {
public:
    // scratch, when given, holds libbz2's working memory and outlives the reader.
    Bzip2BlockReader(int level, const Bzip2Segment& segment, Bzip2Scratch* scratch = nullptr);
    ~Bzip2BlockReader();
    Bzip2BlockReader(const Bzip2BlockReader&) = delete;
    Bzip2BlockReader& operator=(const Bzip2BlockReader&) = delete;

    // The block's data; 0 at its end or on a fault.
    std::size_t read(std::uint8_t* out, std::size_t n);
    bool failed() const { return failed_; }
    // The CRC recorded in the block header.
    std::uint32_t crc() const { return crc_; }

private:
    std::size_t read_randomised(std::uint8_t* out, std::size_t n);

    Bzip2BlockInverse own_;
    bool randomised_ = false;
    std::vector<std::uint8_t> stream_;
    bz_stream strm_ {};
    std::uint32_t crc_ = 0;
    bool open_ = false;
    bool failed_ = false;
    bool ended_ = false;
};

// Finds where a block ends when false markers cut it into pieces: its bits are fed, piece by
// piece, to one libbz2 stream, which reads the block by its own structure and gives data only
// once it has read the whole block. So the search is linear in the block's length, however many
// false markers stand inside it.
class Bzip2BlockProbe {
public:
    explicit Bzip2BlockProbe(int level);
    ~Bzip2BlockProbe();
    Bzip2BlockProbe(const Bzip2BlockProbe&) = delete;
    Bzip2BlockProbe& operator=(const Bzip2BlockProbe&) = delete;

    enum class Result { NeedMore, Whole, Broken };
    // Appends count bits of data from bit first and lets libbz2 read them.
    Result feed(const std::uint8_t* data, std::uint64_t first, std::uint64_t count);

private:
    std::vector<std::uint8_t> stream_;
    VectorSink sink_ {stream_};
    bzip2_bits::BitWriter bits_ {sink_};
    bz_stream strm_ {};
    std::size_t fed_ = 0;
    bool open_ = false;
};

struct Bzip2Block {
    bool ok = false;
    // The first bytes of the block's data, all of it when rest is empty.
    std::vector<std::uint8_t> head;
    // A block longer than the head goes on from here, and is verified at its end.
    std::unique_ptr<Bzip2BlockReader> rest;
    std::uint32_t crc = 0;
};

// Decodes a segment into at most keep bytes: a block of long runs can expand to
// 45 MB, and several wait at once. A block that fits is verified whole; a longer
// one has decoded every symbol by the time it gives data, so it is a whole block
// and its reader is handed on to give the rest.
// buffer is storage to reuse for the head, so that blocks in turn do not each take fresh memory.
Bzip2Block decode_bzip2_block(int level, const Bzip2Segment& segment, std::size_t keep,
                              std::vector<std::uint8_t> buffer = {}, Bzip2Scratch* scratch = nullptr);

}  // namespace zip_service::codec
