#pragma once

#include "zip_service/codec/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zip_service::codec {

template <class Result> class OrderedJobs;
namespace bzip2_bits {
class BitWriter;
}

struct EncoderOptions {
    int level = 6;
    // 0 = one thread per core; 1 = everything on the calling thread.
    unsigned threads = 0;
};

// What a ZIP entry records about its data, and a gzip trailer holds.
struct EncodedSummary {
    std::uint32_t crc32 = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t compressed_size = 0;
};

// One raw Deflate stream, compressed in blocks on worker threads and written
// in order. Input that fits one block is compressed on the caller's thread, so
// small ZIP entries start no threads. Memory is bounded by the blocks in flight.
class DeflateEncoder {
public:
    DeflateEncoder(ByteSink& sink, const EncoderOptions& options = {});
    ~DeflateEncoder();
    DeflateEncoder(const DeflateEncoder&) = delete;
    DeflateEncoder& operator=(const DeflateEncoder&) = delete;

    void write(const std::uint8_t* data, std::size_t n);
    // Ends the stream; compressed_size counts the Deflate bytes only.
    EncodedSummary finish();

    struct Block;

private:
    void dispatch(bool last);
    void write_out(Block block);

    ByteSink& sink_;
    EncoderOptions options_;
    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> dictionary_;
    std::unique_ptr<OrderedJobs<Block>> jobs_;
    EncodedSummary summary_;
    bool finished_ = false;
};

// A gzip member around a DeflateEncoder: a header as zlib writes it (MTIME is
// the time of writing, no name, OS Unix), then the stream, then CRC-32 and ISIZE.
class GzipEncoder {
public:
    GzipEncoder(ByteSink& sink, const EncoderOptions& options = {});
    void write(const std::uint8_t* data, std::size_t n) { deflate_.write(data, n); }
    // compressed_size counts the whole member, header and trailer included.
    // Calling it again returns the same summary and writes nothing.
    EncodedSummary finish();

private:
    ByteSink& sink_;
    DeflateEncoder deflate_;
    std::optional<EncodedSummary> summary_;
};

// One bzip2 stream, as bzip2 and lbzip2 write it, compressed block by block on
// worker threads: each chunk becomes one libbz2 block, whose bits are moved
// into place behind a single stream header, and the stream CRC is combined
// from the block CRCs. options.level (1-9) is the block size in 100 kB.
class Bzip2Encoder {
public:
    Bzip2Encoder(ByteSink& sink, const EncoderOptions& options = {9, 0});
    ~Bzip2Encoder();
    Bzip2Encoder(const Bzip2Encoder&) = delete;
    Bzip2Encoder& operator=(const Bzip2Encoder&) = delete;

    void write(const std::uint8_t* data, std::size_t n);
    // crc32 is the CRC-32 of the input, as a ZIP entry records it.
    EncodedSummary finish();

    struct Chunk;
    class Scratch;

private:
    void dispatch(bool last);
    void write_out(Chunk chunk);

    EncoderOptions options_;
    std::size_t block_limit_;
    std::unique_ptr<bzip2_bits::BitWriter> bits_;
    // Shared with the jobs, which may outlive the encoder after an error.
    std::shared_ptr<Scratch> scratch_;
    std::vector<std::uint8_t> input_;
    // Size of input_ after bzip2's first run-length step, which the block limit counts.
    std::size_t coded_ = 0;
    int run_byte_ = -1;
    unsigned run_length_ = 0;
    std::uint32_t stream_crc_ = 0;
    std::unique_ptr<OrderedJobs<Chunk>> jobs_;
    EncodedSummary summary_;
    bool finished_ = false;
};

}  // namespace zip_service::codec
