#pragma once

// Raw Deflate streams compressed apart, made into pieces of one stream. A ZIP entry holds one
// Deflate stream, but libdeflate compresses whole buffers only (whole_deflate.h), each as a
// stream of its own whose last block is marked final and which ends at any bit.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zip_service::codec {

// zlib's inflate streams, kept for reuse: one for each thread that walks a stream at a time,
// reset between uses. Safe to share between threads.
class DeflateWalkers {
public:
    DeflateWalkers();
    ~DeflateWalkers();
    DeflateWalkers(const DeflateWalkers&) = delete;
    DeflateWalkers& operator=(const DeflateWalkers&) = delete;

    struct Pool;

private:
    friend class WalkerLease;
    std::unique_ptr<Pool> pool_;
};

// Makes stream, one whole raw Deflate stream that should give back data, into a piece that
// another piece may follow as the rest of one stream: its last block loses its final mark, and
// an empty stored block brings its end to a byte boundary. Where the last block's header lies
// and at which bit the stream ends only a walk through every block tells; zlib's inflate walks
// it (libdeflate tells neither), and what it gives back is compared with data on the way.
// CodecError (Failed) when the stream does not give back exactly data; stream is then as it was.
void make_joinable(DeflateWalkers& walkers, std::vector<std::uint8_t>& stream, std::span<const std::uint8_t> data);

}  // namespace zip_service::codec
