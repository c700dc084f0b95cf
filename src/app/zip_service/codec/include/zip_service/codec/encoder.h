#pragma once

#include "zip_service/codec/byte_stream.h"
#include "zip_service/codec/compression.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Threads, errors across them and memory bounds: the note at the top of work_pool.h.

namespace zip_service::codec {

struct EncoderOptions {
    // Deflate: 0-9; bzip2: 1-9, the block size in 100 kB.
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

// Plain bytes in, one compressed stream out to the sink it was made with. Input is cut
// into blocks that workers compress while the caller writes on; the sink is only ever
// called on the caller's thread, in stream order. Memory is bounded by the blocks in
// flight. finish() ends the stream and writes everything out; calling it again returns
// the same summary and writes nothing. An encoder dropped unfinished writes nothing more.
class Encoder : public ByteSink {
public:
    virtual EncodedSummary finish() = 0;
};

// Gzip: independent members of 4 MiB of input each (one for empty input), compressed whole
// by libdeflate, every one with the same header as zlib writes it (MTIME the time the stream
// began, no name, OS Unix); gzip readers take the row as one stream. compressed_size counts
// every member whole. Bzip2: one stream as bzip2 and lbzip2 write it. None passes the bytes
// on, so callers have one path; its summary counts sizes and leaves crc32 at 0. Xz is not
// written: CodecError.
std::unique_ptr<Encoder> make_encoder(Compression compression, ByteSink& sink, const EncoderOptions& options = {});

// Raw Deflate as a ZIP entry stores it: one stream, compressed in pieces of 2 MiB by
// libdeflate on every core and joined; compressed_size counts the Deflate bytes only. Input
// that fits one piece is compressed on the caller's thread, so small entries start no threads.
std::unique_ptr<Encoder> make_deflate_encoder(ByteSink& sink, const EncoderOptions& options = {});

// libdeflate's compressors at one level, kept for reuse: one for each thread that compresses
// at a time, so that each one's tables are allocated and faulted in once, not once per
// small file. Safe to share between threads.
class DeflateCompressors {
public:
    // CodecError for a level outside 0-9.
    explicit DeflateCompressors(int level);
    ~DeflateCompressors();
    DeflateCompressors(const DeflateCompressors&) = delete;
    DeflateCompressors& operator=(const DeflateCompressors&) = delete;

    struct Pool;

private:
    friend class CompressorLease;
    std::unique_ptr<Pool> pool_;
};

// A whole buffer as one raw Deflate stream, on the calling thread, by libdeflate at the
// compressors' level: the bytes a ZIP entry stores, and the summary its headers record.
struct DeflatedBuffer {
    std::vector<std::uint8_t> data;
    EncodedSummary summary;
};
DeflatedBuffer deflate_buffer(std::span<const std::uint8_t> input, DeflateCompressors& compressors);

}  // namespace zip_service::codec
