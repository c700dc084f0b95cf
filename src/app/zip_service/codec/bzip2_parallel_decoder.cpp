#include "bzip2_bit_window.h"
#include "kept_objects.h"
#include "bzip2_bits.h"
#include "bzip2_block_decoder.h"
#include "bzip2_marker_scan.h"
#include "bzip2_scratch.h"
#include "decoded_head.h"
#include "format_decoders.h"
#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/work_pool.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace zip_service::codec {

using namespace bzip2_bits;

namespace {

constexpr const char* kFormat = "bzip2";
// Data of one block kept in memory while it waits; a longer block waits with
// its reader, which gives the rest when its turn comes.
constexpr std::size_t kKeptPerBlock = 1 << 20;
// What the blocks being decoded may hold at once. Each holds libbz2's state, four bytes for
// every byte of the block size (3.6 MB at level 9), and up to kKeptPerBlock of output until
// it is read: one block a core would pass any bound on a machine of many cores. Two blocks
// at level 9, which on two cores decode no slower than three did (the consumer, reading the
// TAR and writing its files, is the third), and keep a million-member extraction under 64 MB.
constexpr std::size_t kDecodingMemory = 16 << 20;

// Blocks are found by their 48-bit marker at any bit offset and decoded on
// workers, as lbzip2 does. A marker can also occur by chance inside block
// data; such a false start makes the block before it fail to decode, and
// recover() then finds where that block really ends. A block is served once
// libbz2 has decoded it whole and its CRC matched, except a block whose data is
// longer than kKeptPerBlock: its head is served once every symbol is decoded,
// and the rest comes from its reader, whose CRC check at the block's end fails
// the stream. The stream CRC is checked against the end marker, so a false match
// can slow a file down but never change what comes out of it without an error.
class ParallelBzip2Decoder : public Decoder {
public:
    ParallelBzip2Decoder(std::unique_ptr<ByteSource> source, const DecoderOptions& options)
        : source_(std::move(source)),
          threads_(resolve_threads(options.threads)),
          record_(options.record ? &options.record->state() : nullptr),
          replay_(options.replay)
    {
        if (replay_ && !replay_->data().empty()) {
            const DecodedHead::State& replay = replay_->state();
            window_.skip(replay.resume_bit / 8);
            next_bit_ = replay.resume_bit;
            stream_crc_ = replay.stream_crc;
            level_ = replay.level;
            streams_ = replay.streams;
            in_stream_ = true;
        } else {
            replay_.reset();
        }
    }

    std::size_t read(std::uint8_t* buf, std::size_t n) override
    {
        if (replay_) {
            const std::span<const std::uint8_t> kept = replay_->data();
            const std::size_t take = std::min(n, kept.size() - replay_pos_);
            std::memcpy(buf, kept.data() + replay_pos_, take);
            replay_pos_ += take;
            if (replay_pos_ == kept.size())
                replay_.reset();
            return take;
        }
        while (out_pos_ == out_.size()) {
            if (tail_)
                return read_tail(buf, n);
            if (done_)
                return 0;
            advance();
        }
        std::size_t take = std::min(n, out_.size() - out_pos_);
        std::memcpy(buf, out_.data() + out_pos_, take);
        out_pos_ += take;
        return take;
    }

private:
    struct Job {
        std::uint64_t start;
        Bzip2Candidate end;
        std::future<Bzip2Block> result;
    };

    // The rest of a block too long to keep, from the reader that decoded its head.
    std::size_t read_tail(std::uint8_t* buf, std::size_t n)
    {
        std::size_t got = tail_->read(buf, n);
        if (got > 0) {
            keep_for_next_pass(buf, got);
            return got;
        }
        if (tail_->failed())
            throw_corrupt(kFormat, "블록 데이터가 올바르지 않거나 CRC가 맞지 않습니다.");
        tail_.reset();
        block_kept_for_next_pass();
        return read(buf, n);
    }

    void advance()
    {
        if (!in_stream_ && !begin_stream())
            return;
        fill_pipeline();
        if (!jobs_.empty()) {
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            Bzip2Block block = job.result.get();
            if (block.ok)
                accept(job.end.bit, std::move(block));
            else
                recover(job.start, job.end);
            return;
        }
        if (!window_.have_bits(next_bit_ + 48))
            throw_truncated(kFormat);
        switch (classify_bzip2_marker(window_.peek_bits(next_bit_, 48))) {
        case Bzip2Marker::End:
            end_stream();
            return;
        case Bzip2Marker::Block:
            // The pipeline found no marker after this block.
            if (next_bzip2_marker(window_, next_bit_).input_ended)
                throw_truncated(kFormat);
            throw_corrupt(kFormat, "블록이 끝나지 않습니다.");
        case Bzip2Marker::None:
            throw_corrupt(kFormat, "블록 시작 표시가 없습니다.");
        }
    }

    // Reads a stream header at next_bit_ (a byte boundary). False when the
    // input is over: nothing, or zero padding, follows the last stream.
    bool begin_stream()
    {
        const std::uint64_t at = next_bit_ / 8;
        if (!window_.have_bits(at * 8 + 8)) {
            if (streams_ == 0)
                throw_empty_input();
            done_ = true;
            return false;
        }
        std::uint8_t first = window_.byte_at(at);
        if (streams_ > 0 && first == 0)
            return skip_zero_padding(at);
        if (streams_ > 0 && first != 'B')
            throw_trailing_garbage(kFormat);
        if (!window_.have_bits(at * 8 + HEADER_BITS))
            throw_truncated(kFormat);
        const bool magic =
            window_.byte_at(at) == 'B' && window_.byte_at(at + 1) == 'Z' && window_.byte_at(at + 2) == 'h';
        // After a stream, what is not a stream is garbage, as the serial decoder says.
        if (!magic && streams_ > 0)
            throw_trailing_garbage(kFormat);
        if (!magic || window_.byte_at(at + 3) < '1' || window_.byte_at(at + 3) > '9')
            throw_corrupt(kFormat, "bzip2 헤더가 아닙니다.");
        level_ = window_.byte_at(at + 3) - '0';
        next_bit_ = at * 8 + HEADER_BITS;
        stream_crc_ = 0;
        in_stream_ = true;
        ++streams_;
        return true;
    }

    bool skip_zero_padding(std::uint64_t at)
    {
        for (;; ++at) {
            if (!window_.have_bits(at * 8 + 8)) {
                done_ = true;
                return false;
            }
            if (window_.byte_at(at) != 0)
                throw_trailing_garbage(kFormat);
        }
    }

    void end_stream()
    {
        if (!window_.have_bits(next_bit_ + 80))
            throw_truncated(kFormat);
        if (window_.peek_bits(next_bit_ + 48, 32) != stream_crc_)
            throw_corrupt(kFormat, "스트림 CRC가 맞지 않습니다.");
        next_bit_ = (next_bit_ + 80 + 7) / 8 * 8;
        in_stream_ = false;
    }

    // Blocks in flight as their memory fits in kDecodingMemory (three at level 9), and one
    // worker fewer than blocks: blocks take unequal times, and without a block more than
    // workers, a worker that finished the block after the one the consumer waits for would
    // wait too. Two blocks and one worker at least, so that one is always decoding ahead.
    std::size_t most_jobs() const
    {
        const std::size_t per_block = std::size_t {400000} * static_cast<std::size_t>(level_) + kKeptPerBlock;
        return std::clamp<std::size_t>(kDecodingMemory / per_block, 2, std::size_t {threads_} + 1);
    }
    unsigned workers() const { return static_cast<unsigned>(std::clamp<std::size_t>(most_jobs() - 1, 1, threads_)); }

    void fill_pipeline()
    {
        while (jobs_.size() < most_jobs()) {
            std::uint64_t start = jobs_.empty() ? next_bit_ : jobs_.back().end.bit;
            Bzip2Marker at_start = jobs_.empty()
                ? (window_.have_bits(start + 48) ? classify_bzip2_marker(window_.peek_bits(start, 48))
                                                 : Bzip2Marker::None)
                : jobs_.back().end.marker;
            if (at_start != Bzip2Marker::Block)
                return;
            Bzip2Candidate end = next_bzip2_marker(window_, start);
            if (!end.found())
                return;
            // No more workers than blocks in flight: each worker's allocator keeps what its
            // blocks freed (libbz2's state, the output), so idle workers would hold memory
            // that no block uses.
            if (!pool_)
                pool_ = std::make_unique<WorkPool>(workers());
            auto piece = std::make_shared<const Bzip2Segment>(window_.segment(start, end.bit));
            std::vector<std::uint8_t> buffer = spare_.take();
            jobs_.push_back(
                {start, end,
                 pool_->submit([level = level_, piece, buffer = std::move(buffer), scratch = &scratch_]() mutable {
                     return decode_bzip2_block(level, *piece, kKeptPerBlock, std::move(buffer), scratch);
                 })});
        }
    }

    // A failed block may only be cut short by a false marker (one in 2^48 bit positions of
    // ordinary data, but any number in a file made to hold them). A probe reads the block
    // from its start through one marker after another until libbz2 has read it whole; the
    // block then ends at that marker, and is decoded and verified there. The search ends
    // where no valid block could still go on.
    void recover(std::uint64_t start, Bzip2Candidate end)
    {
        Bzip2BlockProbe probe(level_);
        std::uint64_t fed = start;
        for (;;) {
            // Eight bits past the marker complete the byte that holds the block's last bits.
            const std::uint64_t through = end.bit + 8;
            const Bzip2BlockProbe::Result result = probe.feed(window_.data(), fed - window_.first_bit(), through - fed);
            fed = through;
            if (result == Bzip2BlockProbe::Result::Whole) {
                Bzip2Block block =
                    decode_bzip2_block(level_, window_.segment(start, end.bit), kKeptPerBlock, {}, &scratch_);
                if (!block.ok)
                    break;
                // Pieces queued inside the block began at false markers; those from its end on are still good.
                while (!jobs_.empty() && jobs_.front().start < end.bit)
                    jobs_.pop_front();
                accept(end.bit, std::move(block));
                return;
            }
            if (result == Bzip2BlockProbe::Result::Broken)
                break;
            end = next_bzip2_marker(window_, end.bit);
            if (!end.found() || end.bit - start > MAX_BZIP2_BLOCK_BITS)
                break;
        }
        if (end.input_ended)
            throw_truncated(kFormat);
        throw_corrupt(kFormat, "블록 데이터가 올바르지 않거나 CRC가 맞지 않습니다.");
    }

    void accept(std::uint64_t end_bit, Bzip2Block block)
    {
        if (out_.capacity() > 0)
            spare_.give_back(std::move(out_));
        out_ = std::move(block.head);
        out_pos_ = 0;
        tail_ = std::move(block.rest);
        stream_crc_ = combine_crc(stream_crc_, block.crc);
        next_bit_ = end_bit;
        keep_for_next_pass(out_.data(), out_.size());
        if (!tail_)
            block_kept_for_next_pass();
        window_.drop_before(next_bit_ / 8);
    }

    // Data for the next pass is kept a block at a time: a block that does not fit is
    // taken out again, and nothing after it is kept.
    void keep_for_next_pass(const std::uint8_t* data, std::size_t n)
    {
        if (!record_ || record_->sealed)
            return;
        if (record_->data.size() + n > record_->budget) {
            record_->data.resize(kept_blocks_size_);
            record_->sealed = true;
            return;
        }
        // Reserved whole: growing by doubling would copy it and leave the old pages behind.
        if (record_->data.capacity() < record_->budget)
            record_->data.reserve(record_->budget);
        record_->data.insert(record_->data.end(), data, data + n);
    }

    void block_kept_for_next_pass()
    {
        if (!record_ || record_->sealed)
            return;
        kept_blocks_size_ = record_->data.size();
        record_->resume_bit = next_bit_;
        record_->stream_crc = stream_crc_;
        record_->level = level_;
        record_->streams = streams_;
    }

    std::unique_ptr<ByteSource> source_;
    Bzip2BitWindow window_ {*source_};
    unsigned threads_;
    DecodedHead::State* record_;
    std::shared_ptr<const DecodedHead> replay_;
    std::size_t replay_pos_ = 0;

    int level_ = 9;
    bool in_stream_ = false;
    bool done_ = false;
    std::uint64_t streams_ = 0;
    std::uint64_t next_bit_ = 0;
    std::uint32_t stream_crc_ = 0;

    // Before every reader and job that takes libbz2's memory from it.
    Bzip2Scratch scratch_;
    std::vector<std::uint8_t> out_;
    std::size_t out_pos_ = 0;
    // Buffers of blocks already read out, handed to the next jobs: reused memory
    // stays resident once, where fresh buffers on every worker would each leave
    // their own pages behind.
    KeptObjects<std::vector<std::uint8_t>> spare_;
    std::unique_ptr<Bzip2BlockReader> tail_;
    std::size_t kept_blocks_size_ = 0;
    std::unique_ptr<WorkPool> pool_;
    std::deque<Job> jobs_;
};

}  // namespace

std::unique_ptr<Decoder> make_parallel_bzip2_decoder(std::unique_ptr<ByteSource> source, const DecoderOptions& options)
{
    return std::make_unique<ParallelBzip2Decoder>(std::move(source), options);
}

}  // namespace zip_service::codec
