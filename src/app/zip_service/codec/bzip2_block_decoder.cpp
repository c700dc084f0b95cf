#include "bzip2_block_decoder.h"

#include "bzip2_bits.h"

#include <bzlib.h>

namespace zip_service::codec {

using namespace bzip2_bits;

namespace {

// A block holds at most 100000 * level bytes after the first run-length step,
// and runs of 255 bytes take 5 of them.
constexpr std::size_t kMaxExpansion = 51;
constexpr std::uint64_t kBlockHeaderBits = 48 + 32;

}  // namespace

Bzip2Block decode_bzip2_block(int level, const Bzip2Segment& segment)
{
    Bzip2Block block;
    if (segment.count < kBlockHeaderBits)
        return block;
    block.crc = static_cast<std::uint32_t>(peek(segment.bytes.data(), segment.bytes.size(), segment.skip + 48, 32));

    std::vector<std::uint8_t> stream;
    VectorSink sink(stream);
    BitWriter bits(sink);
    bits.put(0x425a68, 24);  // "BZh"
    bits.put('0' + static_cast<unsigned>(level), 8);
    bits.put_bits(segment.bytes.data(), segment.skip, segment.count);
    bits.put(END_MAGIC, 48);
    bits.put(block.crc, 32);
    bits.flush();

    bz_stream strm {};
    if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK)
        return block;
    const std::size_t limit = std::size_t {100000} * static_cast<std::size_t>(level) * kMaxExpansion;
    block.out.resize(std::size_t {100000} * static_cast<std::size_t>(level));
    strm.next_in = reinterpret_cast<char*>(stream.data());
    strm.avail_in = static_cast<unsigned>(stream.size());
    std::size_t used = 0;
    int ret = BZ_OK;
    while (ret == BZ_OK) {
        if (used == block.out.size()) {
            if (used >= limit)
                break;
            block.out.resize(std::min(limit, used * 2));
        }
        strm.next_out = reinterpret_cast<char*>(block.out.data() + used);
        strm.avail_out = static_cast<unsigned>(block.out.size() - used);
        ret = BZ2_bzDecompress(&strm);
        std::size_t produced = block.out.size() - used - strm.avail_out;
        used += produced;
        if (ret == BZ_OK && produced == 0 && strm.avail_in == 0)
            break;
    }
    BZ2_bzDecompressEnd(&strm);
    block.ok = ret == BZ_STREAM_END && strm.avail_in == 0;
    block.out.resize(block.ok ? used : 0);
    return block;
}

}  // namespace zip_service::codec
