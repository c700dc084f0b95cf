#include "bzip2_bits.h"
#include "bzip2_block_encoder.h"
#include "format_encoders.h"
#include "kept_objects.h"
#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/work_pool.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zip_service::codec {

using namespace bzip2_bits;

namespace {

constexpr std::size_t kLongestRun = 255;
// A block is limited by its size after the run-length step, so runs of one byte
// (the zeros of TAR headers) can make it 50 times its limit in input. A chunk
// also ends here, which costs a block header on such data and keeps the chunks
// in flight to 2 MB each.
constexpr std::size_t kMaxChunkInput = 2 << 20;
// Blocks encoded at once, whatever the core count: each holds its working memory
// (Bzip2BlockWork, 5.4 MB at level 9) and its input (at most 2 MB) while it runs, so that
// four keep a stream within about 30 MB.
constexpr unsigned kMaxBlockWorkers = 4;
// Blocks take about equally long, so two waiting beside those being encoded keep every worker
// busy; each waits with its input only.
constexpr std::size_t kWaitingBlocks = 2;

// What one more byte of a run adds after bzip2's first step, where runs of four
// or more become the four bytes and a count: the fourth byte brings the count.
std::size_t run_growth(unsigned new_length)
{
    return new_length < 4 ? 1 : new_length == 4 ? 2 : 0;
}

struct Chunk {
    Bzip2EncodedBlock block;
    std::uint32_t crc32 = 0;
    std::size_t size = 0;
};

// One bzip2 stream compressed block by block on worker threads: each chunk becomes one
// block, whose bits are moved into place behind a single stream header, and the stream CRC
// is combined from the block CRCs.
class Bzip2Encoder final : public Encoder {
public:
    Bzip2Encoder(ByteSink& sink, const EncoderOptions& options)
        : options_(options),
          block_limit_(static_cast<std::size_t>(options.level) * 100000 - 19),
          bits_(sink),
          jobs_(
              resolve_threads(options.threads, kMaxBlockWorkers), [this](Chunk chunk) { write_out(std::move(chunk)); },
              JobWindow {resolve_threads(options.threads, kMaxBlockWorkers) + kWaitingBlocks})
    {
        if (options_.level < 1 || options_.level > 9)
            throw CodecError(CodecFault::Failed, "bzip2 압축 수준은 1에서 9 사이여야 합니다.");
        bits_.put_stream_header(options_.level);
    }

    void write(const std::uint8_t* data, std::size_t n) override
    {
        while (n > 0) {
            // The bytes that fit the chunk are found first and copied at once.
            const std::size_t room = std::min(n, kMaxChunkInput - input_.size());
            std::size_t coded = coded_;
            int run_byte = run_byte_;
            unsigned run_length = run_length_;
            std::size_t take = 0;
            for (; take < room; ++take) {
                const std::uint8_t b = data[take];
                const bool extends = b == run_byte && run_length < kLongestRun;
                const unsigned length = extends ? run_length + 1 : 1;
                const std::size_t next = coded + (extends ? run_growth(length) : 1);
                if (next > block_limit_)
                    break;
                coded = next;
                run_byte = b;
                run_length = length;
            }
            input_.insert(input_.end(), data, data + take);
            coded_ = coded;
            run_byte_ = run_byte;
            run_length_ = run_length;
            data += take;
            n -= take;
            // The next byte starts a chunk of its own.
            if (n > 0)
                dispatch(false);
        }
    }

    // crc32 is the CRC-32 of the input, as a ZIP entry records it.
    EncodedSummary finish() override
    {
        if (finished_)
            return summary_;
        finished_ = true;
        dispatch(true);
        jobs_.drain();
        bits_.put_stream_end(stream_crc_);
        summary_.compressed_size = bits_.bytes_written();
        return summary_;
    }

private:
    void dispatch(bool last)
    {
        if (input_.empty())
            return;
        summary_.uncompressed_size += input_.size();
        jobs_.run(
            [limit = block_limit_, data = std::move(input_), works = &works_]() mutable {
                Chunk chunk;
                std::unique_ptr<Bzip2BlockWork> work = works->take();
                if (!work)
                    work = std::make_unique<Bzip2BlockWork>();
                chunk.block = encode_bzip2_block(data, limit, *work);
                works->give_back(std::move(work));
                chunk.crc32 = static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
                chunk.size = data.size();
                return chunk;
            },
            last ? JobTurn::Last : JobTurn::MoreFollow);
        input_ = {};
        if (!last)
            input_.reserve(block_limit_);
        coded_ = 0;
        run_byte_ = -1;
        run_length_ = 0;
    }

    void write_out(Chunk chunk)
    {
        bits_.put_bits(chunk.block.bits.data(), 0, chunk.block.end_bit);
        stream_crc_ = combine_crc(stream_crc_, chunk.block.crc);
        summary_.crc32 =
            static_cast<std::uint32_t>(crc32_combine(summary_.crc32, chunk.crc32, static_cast<z_off_t>(chunk.size)));
    }

    EncoderOptions options_;
    std::size_t block_limit_;
    BitWriter bits_;
    // The jobs use it; they all end before it goes (jobs_ is destroyed first).
    // The blocks' working memory, kept for the next block instead of being returned to the
    // system and faulted in again page by page; it holds no more than the workers use at once.
    KeptObjects<std::unique_ptr<Bzip2BlockWork>> works_;
    std::vector<std::uint8_t> input_;
    // Size of input_ after bzip2's first run-length step, which the block limit counts.
    std::size_t coded_ = 0;
    int run_byte_ = -1;
    unsigned run_length_ = 0;
    std::uint32_t stream_crc_ = 0;
    EncodedSummary summary_;
    bool finished_ = false;
    // Last, so destroyed first: an encoder dropped mid-stream lets the queued jobs finish
    // and joins the workers before the working memory they use goes.
    OrderedJobs<Chunk> jobs_;
};

}  // namespace

std::unique_ptr<Encoder> make_bzip2_encoder(ByteSink& sink, const EncoderOptions& options)
{
    return std::make_unique<Bzip2Encoder>(sink, options);
}

}  // namespace zip_service::codec
