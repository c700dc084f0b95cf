#include "deflate_block.h"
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

// One raw Deflate stream, compressed in blocks on worker threads and written in order.
class DeflateEncoder final : public Encoder {
public:
    DeflateEncoder(ByteSink& sink, const EncoderOptions& options)
        : sink_(sink),
          streams_(options.level),
          jobs_(options.threads, [this](DeflatedBlock block) { write_out(std::move(block)); })
    {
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
        // Each block is primed with the 32 KiB before it, so it finds the same matches across
        // the boundary as one long stream would. Only a full block comes before another, so
        // the next block's dictionary is always the last 32 KiB of this one.
        std::vector<std::uint8_t> dictionary = std::exchange(dictionary_, {});
        if (!last)
            dictionary_.assign(input_.end() - kWindow, input_.end());

        summary_.uncompressed_size += input_.size();
        jobs_.run([streams = &streams_, dictionary = std::move(dictionary), data = std::move(input_),
                   last] { return deflate_block(*streams, dictionary, data, last); },
                  last ? JobTurn::Last : JobTurn::MoreFollow);
        input_ = {};
        if (!last)
            input_.reserve(kBlockSize);
    }

    void write_out(DeflatedBlock block)
    {
        sink_.write(block.out.data(), block.out.size());
        summary_.crc32 =
            static_cast<std::uint32_t>(crc32_combine(summary_.crc32, block.crc, static_cast<z_off_t>(block.size)));
        summary_.compressed_size += block.out.size();
    }

    ByteSink& sink_;
    // One stream per worker; the jobs use it, and end before it goes.
    DeflateStreams streams_;
    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> dictionary_;
    EncodedSummary summary_;
    bool finished_ = false;
    // Last, so destroyed first: an encoder dropped mid-stream lets the queued jobs finish
    // and joins the workers before the streams they use go.
    OrderedJobs<DeflatedBlock> jobs_;
};

}  // namespace

std::unique_ptr<Encoder> make_deflate_encoder(ByteSink& sink, const EncoderOptions& options)
{
    return std::make_unique<DeflateEncoder>(sink, options);
}

}  // namespace zip_service::codec
