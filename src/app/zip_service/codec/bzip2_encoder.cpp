#include "bzip2_bits.h"
#include "bzip2_scratch.h"
#include "format_encoders.h"
#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/work_pool.h"

#include <bzlib.h>
#include <zlib.h>

#include <cstdlib>
#include <span>

namespace zip_service::codec {

using namespace bzip2_bits;

namespace {

// libbz2 stops filling a block at 100000 * level - 19 bytes after its first
// run-length step; staying a little below means one chunk is always one block.
constexpr std::size_t kBlockMargin = 64;
constexpr std::size_t kLongestRun = 255;
// A block is limited by its size after the run-length step, so runs of one byte
// (the zeros of TAR headers) can make it 50 times its limit in input. A chunk
// also ends here, which costs a block header on such data and keeps the chunks
// in flight, and libbz2's output buffers sized for them, to 2 MB each.
constexpr std::size_t kMaxChunkInput = 2 << 20;

// What one more byte of a run adds after bzip2's first step, where runs of four
// or more become the four bytes and a count: the fourth byte brings the count.
std::size_t run_growth(unsigned new_length)
{
    return new_length < 4 ? 1 : new_length == 4 ? 2 : 0;
}

struct Block {
    std::vector<std::uint8_t> stream;
    std::uint64_t end_bit = 0;
    std::uint32_t crc = 0;
};

// Compresses data as a stream of its own and finds where its one block ends.
// Empty when libbz2 made more than one block, which the caller answers by
// splitting the data.
std::vector<Block> compress_as_one_block(int level, std::span<const std::uint8_t> data, Bzip2Scratch& scratch)
{
    std::vector<Block> blocks(1);
    Block& block = blocks[0];
    block.stream.resize(data.size() + data.size() / 50 + 1024);
    // What BZ2_bzBuffToBuffCompress does, with the working memory from scratch.
    bz_stream strm {};
    scratch.attach(strm);
    int ret = BZ2_bzCompressInit(&strm, level, 0, 0);
    if (ret == BZ_OK) {
        strm.next_in = const_cast<char*>(reinterpret_cast<const char*>(data.data()));
        strm.avail_in = static_cast<unsigned>(data.size());
        strm.next_out = reinterpret_cast<char*>(block.stream.data());
        strm.avail_out = static_cast<unsigned>(block.stream.size());
        ret = BZ2_bzCompress(&strm, BZ_FINISH);
        ret = ret == BZ_STREAM_END ? BZ_OK : ret == BZ_FINISH_OK ? BZ_OUTBUFF_FULL : ret;
        BZ2_bzCompressEnd(&strm);
    }
    if (ret != BZ_OK)
        throw CodecError(CodecFault::Failed, "bzip2로 압축하지 못했습니다.", "libbz2: error " + std::to_string(ret));
    const auto size = static_cast<unsigned>(block.stream.size() - strm.avail_out);
    block.stream.resize(size);
    // It waits in the queue at its compressed size, not at the bound it was given.
    block.stream.shrink_to_fit();
    const std::uint64_t total = std::uint64_t {size} * 8;
    // The end marker and stream CRC take the last 80 bits before 0-7 padding bits.
    for (unsigned pad = 0; pad < 8; ++pad) {
        std::uint64_t end = total - pad - 80;
        if (peek(block.stream.data(), size, end, 48) != END_MAGIC)
            continue;
        block.end_bit = end;
        block.crc = static_cast<std::uint32_t>(peek(block.stream.data(), size, HEADER_BITS + 48, 32));
        // With one block the stream CRC is that block's CRC; with two it is not.
        if (peek(block.stream.data(), size, end + 48, 32) == block.crc)
            return blocks;
        break;
    }
    return {};
}

std::vector<Block> compress_blocks(int level, std::span<const std::uint8_t> data, Bzip2Scratch& scratch)
{
    std::vector<Block> blocks = compress_as_one_block(level, data, scratch);
    if (!blocks.empty() || data.size() < 2)
        return blocks;
    std::size_t half = data.size() / 2;
    blocks = compress_blocks(level, data.first(half), scratch);
    for (Block& block : compress_blocks(level, data.subspan(half), scratch))
        blocks.push_back(std::move(block));
    return blocks;
}

struct Chunk {
    std::vector<Block> blocks;
    std::uint32_t crc32 = 0;
    std::size_t size = 0;
};

// One bzip2 stream compressed block by block on worker threads: each chunk becomes one
// libbz2 block, whose bits are moved into place behind a single stream header, and the
// stream CRC is combined from the block CRCs.
class Bzip2Encoder final : public Encoder {
public:
    Bzip2Encoder(ByteSink& sink, const EncoderOptions& options)
        : options_(options),
          block_limit_(static_cast<std::size_t>(options.level) * 100000 - 19 - kBlockMargin),
          bits_(sink),
          jobs_(options.threads, [this](Chunk chunk) { write_out(std::move(chunk)); })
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
            [level = options_.level, data = std::move(input_), scratch = &scratch_] {
                Chunk chunk;
                chunk.blocks = compress_blocks(level, data, *scratch);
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
        for (const Block& block : chunk.blocks) {
            bits_.put_bits(block.stream.data(), HEADER_BITS, block.end_bit - HEADER_BITS);
            stream_crc_ = combine_crc(stream_crc_, block.crc);
        }
        summary_.crc32 =
            static_cast<std::uint32_t>(crc32_combine(summary_.crc32, chunk.crc32, static_cast<z_off_t>(chunk.size)));
    }

    EncoderOptions options_;
    std::size_t block_limit_;
    BitWriter bits_;
    // The jobs use it; they all end before it goes (jobs_ is destroyed first).
    Bzip2Scratch scratch_;
    std::vector<std::uint8_t> input_;
    // Size of input_ after bzip2's first run-length step, which the block limit counts.
    std::size_t coded_ = 0;
    int run_byte_ = -1;
    unsigned run_length_ = 0;
    std::uint32_t stream_crc_ = 0;
    EncodedSummary summary_;
    bool finished_ = false;
    // Last, so destroyed first: an encoder dropped mid-stream lets the queued jobs finish
    // and joins the workers before the scratch they use goes.
    OrderedJobs<Chunk> jobs_;
};

}  // namespace

std::unique_ptr<Encoder> make_bzip2_encoder(ByteSink& sink, const EncoderOptions& options)
{
    return std::make_unique<Bzip2Encoder>(sink, options);
}

}  // namespace zip_service::codec
