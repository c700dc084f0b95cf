/*
 * Turns bit ranges cut from a bzip2 stream into block data. A Bzip2BlockReader tries its own
 * inverse first and rebuilds a small stream for libbz2 only when that reports a randomised block.
 * decode_bzip2_block drives a reader until the head holds keep bytes or the data stops, and passes
 * on a reader that may have more. The probe instead answers whether the bits fed so far make up a
 * whole block.
 */
#include "bzip2_block_decoder.h"

#include "bzip2_bits.h"
#include "bzip2_scratch.h"

#include <algorithm>

namespace zip_service::codec {

using namespace bzip2_bits;

namespace {

constexpr std::uint64_t kBlockHeaderBits = 48 + 32;

}  // namespace

Bzip2BlockReader::Bzip2BlockReader(int level, const Bzip2Segment& segment, Bzip2Scratch* scratch) : own_(scratch)
{
    // The peek below needs the marker and the CRC to be there in full.
    if (segment.count < kBlockHeaderBits) {
        failed_ = true;
        return;
    }
    crc_ = static_cast<std::uint32_t>(peek(segment.bytes.data(), segment.bytes.size(), segment.skip + 48, 32));
    switch (own_.start(level, segment.bytes.data(), segment.bytes.size(), segment.skip, segment.count)) {
    case Bzip2BlockInverse::Start::Decoded:
        return;
    case Bzip2BlockInverse::Start::Broken:
        failed_ = true;
        return;
    case Bzip2BlockInverse::Start::Randomised:
        break;
    }
    randomised_ = true;
    // Four header bytes, then the block with the 48-bit end marker and the 32-bit CRC, and one
    // byte for what the division cuts off.
    stream_.reserve(static_cast<std::size_t>(4 + (segment.count + 48 + 32) / 8 + 1));
    VectorSink sink(stream_);
    BitWriter bits(sink);
    bits.put_stream_header(level);
    bits.put_bits(segment.bytes.data(), segment.skip, segment.count);
    // With a single block the stream CRC equals the block's: combine_crc(0, crc) gives crc.
    bits.put_stream_end(crc_);

    if (scratch)
        scratch->attach(strm_);
    if (BZ2_bzDecompressInit(&strm_, 0, 0) != BZ_OK) {
        failed_ = true;
        return;
    }
    open_ = true;
    // libbz2 reads straight from stream_, so stream_ must not change from here on.
    strm_.next_in = reinterpret_cast<char*>(stream_.data());
    strm_.avail_in = static_cast<unsigned>(stream_.size());
}

Bzip2BlockReader::~Bzip2BlockReader()
{
    if (open_)
        BZ2_bzDecompressEnd(&strm_);
}

std::size_t Bzip2BlockReader::read(std::uint8_t* out, std::size_t n)
{
    if (failed_)
        return 0;
    if (randomised_)
        return read_randomised(out, n);
    const std::size_t got = own_.read(out, n);
    failed_ = own_.failed();
    return got;
}

std::size_t Bzip2BlockReader::read_randomised(std::uint8_t* out, std::size_t n)
{
    // avail_out is an unsigned int, so a huge request is cut short and the caller asks again.
    n = std::min<std::size_t>(n, 1u << 30);
    while (!failed_ && !ended_ && n > 0) {
        strm_.next_out = reinterpret_cast<char*>(out);
        strm_.avail_out = static_cast<unsigned>(n);
        int ret = BZ2_bzDecompress(&strm_);
        std::size_t produced = n - strm_.avail_out;
        if (ret == BZ_STREAM_END) {
            ended_ = true;
            // Anything left over means the block ended before the segment did.
            failed_ = strm_.avail_in != 0;
        } else if (ret != BZ_OK || (produced == 0 && strm_.avail_in == 0)) {
            // No output and no input left means the block is cut off; without this the loop would
            // never end.
            failed_ = true;
        }
        // Data that arrives together with a fault is withheld. A pass that made nothing goes round
        // again.
        if (produced > 0)
            return failed_ ? 0 : produced;
    }
    return 0;
}

Bzip2BlockProbe::Bzip2BlockProbe(int level)
{
    bits_.put_stream_header(level);
    open_ = BZ2_bzDecompressInit(&strm_, 0, 0) == BZ_OK;
}

Bzip2BlockProbe::~Bzip2BlockProbe()
{
    if (open_)
        BZ2_bzDecompressEnd(&strm_);
}

Bzip2BlockProbe::Result Bzip2BlockProbe::feed(const std::uint8_t* data, std::uint64_t first, std::uint64_t count)
{
    if (!open_)
        return Result::Broken;
    bits_.put_bits(data, first, count);
    // Up to 7 bits stay behind in bits_ until the next piece, so each piece must continue where
    // the last one stopped.
    bits_.hand_over();
    std::uint8_t scratch[4096];
    for (;;) {
        // Set anew on each pass, since appending may have moved stream_; fed_ counts what libbz2
        // has consumed.
        strm_.next_in = reinterpret_cast<char*>(stream_.data() + fed_);
        strm_.avail_in = static_cast<unsigned>(stream_.size() - fed_);
        strm_.next_out = reinterpret_cast<char*>(scratch);
        strm_.avail_out = sizeof scratch;
        const unsigned before = strm_.avail_in;
        const int ret = BZ2_bzDecompress(&strm_);
        fed_ += before - strm_.avail_in;
        if (ret != BZ_OK && ret != BZ_STREAM_END)
            return Result::Broken;
        if (strm_.avail_out < sizeof scratch || ret == BZ_STREAM_END)
            return Result::Whole;  // data comes only after the block's last symbol
        if (strm_.avail_in == 0)
            return Result::NeedMore;
    }
}

Bzip2Block decode_bzip2_block(int level, const Bzip2Segment& segment, std::size_t keep,
                              std::vector<std::uint8_t> buffer, Bzip2Scratch* scratch)
{
    // On the heap and never moved: libbz2's state points back at its stream.
    auto reader = std::make_unique<Bzip2BlockReader>(level, segment, scratch);
    Bzip2Block block;
    block.head = std::move(buffer);
    block.crc = reader->crc();
    block.head.resize(std::min(keep, std::size_t {100000} * static_cast<std::size_t>(level)));
    std::size_t used = 0;
    for (;;) {
        if (used == block.head.size() && used < keep) {
            // In steps of a quarter: the buffer is reused for later blocks, which
            // mostly come out at a little over the block size.
            const std::size_t grown = std::min(keep, used + used / 4);
            // At level 9 a full 900000 bytes grow to 1125000, never past keep.
            block.head.reserve(grown);
            block.head.resize(grown);
        }
        // Still full after the step above, so keep is reached.
        if (used == block.head.size())
            break;
        std::size_t got = reader->read(block.head.data() + used, block.head.size() - used);
        if (got == 0)
            break;
        used += got;
    }
    block.head.resize(used);
    block.ok = !reader->failed();
    // A block of exactly keep bytes also lands here: its end has not been seen yet, so the CRC
    // check is still to come from the reader.
    if (block.ok && used == keep)
        block.rest = std::move(reader);
    return block;
}

}  // namespace zip_service::codec
