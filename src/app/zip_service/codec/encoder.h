#pragma once

#include "zip_service/codec/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <vector>

namespace zip_service::codec {

class WorkPool;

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
    unsigned threads_;
    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> dictionary_;
    std::unique_ptr<WorkPool> pool_;
    std::deque<std::future<Block>> in_flight_;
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
    EncodedSummary finish();

private:
    ByteSink& sink_;
    DeflateEncoder deflate_;
};

}  // namespace zip_service::codec
