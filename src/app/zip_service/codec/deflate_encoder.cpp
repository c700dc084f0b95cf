#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/encoder.h"
#include "zip_service/codec/work_pool.h"

#include <zlib.h>

#include <algorithm>
#include <span>
#include <utility>

namespace zip_service::codec {

namespace {

// Small enough that two cores get work on half a megabyte, large enough that
// the sync marker, the restarted Huffman tables and hashing the 32 KiB primed
// before each block stay small: at level 9, 128 KiB blocks cost 2% more CPU.
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kWindow = 32 * 1024;
static_assert(kBlockSize >= kWindow);

struct Block {
    std::vector<std::uint8_t> out;
    std::uint32_t crc = 0;
    std::size_t size = 0;
};

// Each block is its own deflate() call primed with the previous 32 KiB, so it
// finds the same matches across the boundary as one long stream would. A sync
// flush ends it on a byte boundary without the final-block bit, which is what
// lets the pieces be laid end to end as one stream.
Block compress_block(int level, std::span<const std::uint8_t> dictionary,
                                     std::span<const std::uint8_t> data, bool last)
{
    z_stream strm {};
    if (deflateInit2(&strm, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw CodecError(CodecFault::Failed, "압축을 시작하지 못했습니다. 메모리가 부족할 수 있습니다.");
    if (!dictionary.empty())
        deflateSetDictionary(&strm, dictionary.data(), static_cast<uInt>(dictionary.size()));
    Block block;
    block.size = data.size();
    block.crc = static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
    block.out.resize(deflateBound(&strm, static_cast<uLong>(data.size())) + 16);
    strm.next_in = const_cast<Bytef*>(data.data());
    strm.avail_in = static_cast<uInt>(data.size());
    int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t used = 0;
    for (;;) {
        strm.next_out = block.out.data() + used;
        strm.avail_out = static_cast<uInt>(block.out.size() - used);
        int ret = deflate(&strm, flush);
        used = block.out.size() - strm.avail_out;
        if (ret == Z_STREAM_ERROR) {
            deflateEnd(&strm);
            throw CodecError(CodecFault::Failed, "데이터를 압축하지 못했습니다.", "zlib: deflate failed");
        }
        // A sync flush is complete once it leaves output room unused.
        if (last ? ret == Z_STREAM_END : strm.avail_out > 0)
            break;
        block.out.resize(block.out.size() * 2);
    }
    block.out.resize(used);
    deflateEnd(&strm);
    return block;
}

// One raw Deflate stream, compressed in blocks on worker threads and written in order.
class DeflateEncoder final : public Encoder {
public:
    DeflateEncoder(ByteSink& sink, const EncoderOptions& options)
        : sink_(sink),
          options_(options),
          jobs_(options.threads, [this](Block block) { write_out(std::move(block)); })
    {
        if (options_.level < 0 || options_.level > 9)
            throw CodecError(CodecFault::Failed, "압축 수준은 0에서 9 사이여야 합니다.");
        input_.reserve(kBlockSize);
    }

    void write(const std::uint8_t* data, std::size_t n) override
    {
        while (n > 0) {
            std::size_t take = std::min(n, kBlockSize - input_.size());
            input_.insert(input_.end(), data, data + take);
            data += take;
            n -= take;
            if (input_.size() == kBlockSize)
                dispatch(false);
        }
    }

    EncodedSummary finish() override
    {
        if (finished_)
            return summary_;
        finished_ = true;
        dispatch(true);
        jobs_.drain();
        return summary_;
    }

private:
    void dispatch(bool last)
    {
        // Only a full block comes before another, so the next block's dictionary is always
        // the last 32 KiB of this one.
        std::vector<std::uint8_t> dictionary = std::exchange(dictionary_, {});
        if (!last)
            dictionary_.assign(input_.end() - kWindow, input_.end());

        summary_.uncompressed_size += input_.size();
        jobs_.run([level = options_.level, dictionary = std::move(dictionary), data = std::move(input_),
                   last] { return compress_block(level, dictionary, data, last); },
                  last);
        input_ = {};
        if (!last)
            input_.reserve(kBlockSize);
    }

    void write_out(Block block)
    {
        sink_.write(block.out.data(), block.out.size());
        summary_.crc32 =
            static_cast<std::uint32_t>(crc32_combine(summary_.crc32, block.crc, static_cast<z_off_t>(block.size)));
        summary_.compressed_size += block.out.size();
    }

    ByteSink& sink_;
    EncoderOptions options_;
    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> dictionary_;
    EncodedSummary summary_;
    bool finished_ = false;
    // Last, so destroyed first: an encoder dropped mid-stream lets the queued jobs finish
    // (they own their data) and joins the workers before the members above go.
    OrderedJobs<Block> jobs_;
};

}  // namespace

std::unique_ptr<Encoder> make_deflate_encoder(ByteSink& sink, const EncoderOptions& options)
{
    return std::make_unique<DeflateEncoder>(sink, options);
}

}  // namespace zip_service::codec
