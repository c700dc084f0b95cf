#include "bzip2_bits.h"
#include "bzip2_block_decoder.h"
#include "zip_service/codec/codec_error.h"
#include "format_decoders.h"
#include "zip_service/codec/work_pool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

namespace zip_service::codec {

using namespace bzip2_bits;

namespace {

constexpr const char* kFormat = "bzip2";
// No valid block is longer: 900,000 symbols of at most 20 bits, plus tables.
constexpr std::uint64_t kMaxBlockBits = std::uint64_t {2400000} * 8;
constexpr std::size_t kReadSize = 256 << 10;
// Data of one block kept in memory while it waits; a longer block waits with
// its reader, which gives the rest when its turn comes.
constexpr std::size_t kKeptPerBlock = 2 << 20;

enum class Marker { None, Block, End };

struct Candidate {
    bool input_ended = false;
    std::uint64_t bit = 0;
    Marker marker = Marker::None;
    bool found() const { return marker != Marker::None; }
};

// The two bytes that a marker starting at bit s of a byte fills in the next two,
// for every s and both markers, as a set of 16-bit values.
constexpr std::array<std::uint64_t, 1024> marker_key_table()
{
    std::array<std::uint64_t, 1024> table {};
    for (std::uint64_t marker : {BLOCK_MAGIC, END_MAGIC}) {
        for (unsigned s = 0; s < 8; ++s) {
            const unsigned key = static_cast<unsigned>(marker >> (24 + s)) & 0xffffu;
            table[key / 64] |= std::uint64_t {1} << (key % 64);
        }
    }
    return table;
}

constexpr std::array<std::uint64_t, 1024> kMarkerKeys = marker_key_table();

Marker classify(std::uint64_t bits48)
{
    return bits48 == BLOCK_MAGIC ? Marker::Block : bits48 == END_MAGIC ? Marker::End : Marker::None;
}

// Blocks are found by their 48-bit marker at any bit offset and decoded on
// workers, as lbzip2 does. A marker can also occur by chance inside block
// data; such a false start makes the block before it fail to decode, and the
// failed piece is then joined with the next one until the whole block decodes
// and its CRC matches. Output is only ever taken from verified blocks, and the
// stream CRC is checked against the end marker, so a false match can slow a
// file down but never change what comes out of it.
class ParallelBzip2Decoder : public Decoder {
public:
    ParallelBzip2Decoder(std::unique_ptr<ByteSource> source, const DecoderOptions& options)
        : source_(std::move(source)),
          threads_(resolve_threads(options.threads)),
          record_(options.record),
          replay_(options.replay)
    {
        if (replay_ && !replay_->data.empty()) {
            skip_input(replay_->resume_bit / 8);
            next_bit_ = replay_->resume_bit;
            stream_crc_ = replay_->stream_crc;
            level_ = replay_->level;
            streams_ = replay_->streams;
            in_stream_ = true;
        } else {
            replay_.reset();
        }
    }

    std::size_t read(std::uint8_t* buf, std::size_t n) override
    {
        if (replay_) {
            const std::size_t take = std::min(n, replay_->data.size() - replay_pos_);
            std::memcpy(buf, replay_->data.data() + replay_pos_, take);
            replay_pos_ += take;
            if (replay_pos_ == replay_->data.size())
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
        Candidate end;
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
        if (!have_bits(next_bit_ + 48))
            throw_truncated(kFormat);
        switch (classify(peek_bits(next_bit_, 48))) {
        case Marker::End:
            end_stream();
            return;
        case Marker::Block:
            // The pipeline found no marker after this block.
            if (next_candidate(next_bit_).input_ended)
                throw_truncated(kFormat);
            throw_corrupt(kFormat, "블록이 끝나지 않습니다.");
        case Marker::None:
            throw_corrupt(kFormat, "블록 시작 표시가 없습니다.");
        }
    }

    // Reads a stream header at next_bit_ (a byte boundary). False when the
    // input is over: nothing, or zero padding, follows the last stream.
    bool begin_stream()
    {
        const std::uint64_t at = next_bit_ / 8;
        if (!have_bits(at * 8 + 8)) {
            if (streams_ == 0)
                throw_empty_input();
            done_ = true;
            return false;
        }
        std::uint8_t first = byte_at(at);
        if (streams_ > 0 && first == 0)
            return skip_zero_padding(at);
        if (streams_ > 0 && first != 'B')
            throw_trailing_garbage(kFormat);
        if (!have_bits(at * 8 + HEADER_BITS))
            throw_truncated(kFormat);
        const bool magic = byte_at(at) == 'B' && byte_at(at + 1) == 'Z' && byte_at(at + 2) == 'h';
        // After a stream, what is not a stream is garbage, as the serial decoder says.
        if (!magic && streams_ > 0)
            throw_trailing_garbage(kFormat);
        if (!magic || byte_at(at + 3) < '1' || byte_at(at + 3) > '9')
            throw_corrupt(kFormat, "bzip2 헤더가 아닙니다.");
        level_ = byte_at(at + 3) - '0';
        next_bit_ = at * 8 + HEADER_BITS;
        stream_crc_ = 0;
        in_stream_ = true;
        ++streams_;
        return true;
    }

    bool skip_zero_padding(std::uint64_t at)
    {
        for (;; ++at) {
            if (!have_bits(at * 8 + 8)) {
                done_ = true;
                return false;
            }
            if (byte_at(at) != 0)
                throw_trailing_garbage(kFormat);
        }
    }

    void end_stream()
    {
        if (!have_bits(next_bit_ + 80))
            throw_truncated(kFormat);
        if (peek_bits(next_bit_ + 48, 32) != stream_crc_)
            throw_corrupt(kFormat, "스트림 CRC가 맞지 않습니다.");
        next_bit_ = (next_bit_ + 80 + 7) / 8 * 8;
        in_stream_ = false;
    }

    // The input before the resume point was decoded and verified by the pass that kept the head.
    void skip_input(std::uint64_t bytes)
    {
        window_.resize(kReadSize);
        for (std::uint64_t skipped = 0; skipped < bytes;) {
            const std::size_t got = source_->read(
                window_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, bytes - skipped)));
            if (got == 0)
                throw_truncated(kFormat);
            skipped += got;
        }
        base_ = bytes;
    }

    // One block decoding per worker and one more ready: enough to keep every core busy
    // while the consumer takes the block before, and little held in memory.
    void fill_pipeline()
    {
        while (jobs_.size() <= std::size_t {threads_}) {
            std::uint64_t start = jobs_.empty() ? next_bit_ : jobs_.back().end.bit;
            Marker at_start = jobs_.empty() ? (have_bits(start + 48) ? classify(peek_bits(start, 48)) : Marker::None)
                                            : jobs_.back().end.marker;
            if (at_start != Marker::Block)
                return;
            Candidate end = next_candidate(start);
            if (!end.found())
                return;
            if (!pool_)
                pool_ = std::make_unique<WorkPool>(threads_);
            auto piece = std::make_shared<const Bzip2Segment>(segment(start, end.bit));
            std::vector<std::uint8_t> buffer;
            if (!spare_.empty()) {
                buffer = std::move(spare_.back());
                spare_.pop_back();
            }
            jobs_.push_back({start, end, pool_->submit([level = level_, piece, buffer = std::move(buffer)]() mutable {
                                 return decode_bzip2_block(level, *piece, kKeptPerBlock, std::move(buffer));
                             })});
        }
    }

    // A failed block may only be cut short by a false marker (one in 2^48 bit positions of
    // ordinary data, but any number in a file made to hold them). A probe reads the block
    // from its start through one marker after another until libbz2 has read it whole; the
    // block then ends at that marker, and is decoded and verified there. The search ends
    // where no valid block could still go on.
    void recover(std::uint64_t start, Candidate end)
    {
        Bzip2BlockProbe probe(level_);
        std::uint64_t fed = start;
        for (;;) {
            // Eight bits past the marker complete the byte that holds the block's last bits.
            const std::uint64_t through = end.bit + 8;
            const Bzip2BlockProbe::Result result = probe.feed(window_.data(), fed - base_ * 8, through - fed);
            fed = through;
            if (result == Bzip2BlockProbe::Result::Whole) {
                Bzip2Block block = decode_bzip2_block(level_, segment(start, end.bit), kKeptPerBlock);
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
            end = next_candidate(end.bit);
            if (!end.found() || end.bit - start > kMaxBlockBits)
                break;
        }
        if (end.input_ended)
            throw_truncated(kFormat);
        throw_corrupt(kFormat, "블록 데이터가 올바르지 않거나 CRC가 맞지 않습니다.");
    }

    void accept(std::uint64_t end_bit, Bzip2Block block)
    {
        if (out_.capacity() > 0)
            spare_.push_back(std::move(out_));
        out_ = std::move(block.head);
        out_pos_ = 0;
        tail_ = std::move(block.rest);
        stream_crc_ = combine_crc(stream_crc_, block.crc);
        next_bit_ = end_bit;
        keep_for_next_pass(out_.data(), out_.size());
        if (!tail_)
            block_kept_for_next_pass();
        compact();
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

    // The first block or end marker after bit `after`, within one block's length.
    // A marker starting at bit s of byte i - 1 fills bytes i and i + 1 whatever s
    // is; those two bytes are looked up in a table of the sixteen values they can
    // take, and only the rare hit is checked bit by bit. Scanning every bit
    // offset directly took a tenth of the decoder's time, on the thread that
    // feeds the workers.
    Candidate next_candidate(std::uint64_t after)
    {
        Candidate c;
        const std::uint64_t first = after + 1;
        for (std::uint64_t i = first / 8 + 1;;) {
            // A marker begun in byte i - 1 ends by byte i + 5; the stream goes on after it.
            if (!have_bits((i + 6) * 8)) {
                c.input_ended = true;
                return c;
            }
            const std::uint64_t last = base_ + filled_ - 6;
            for (; i <= last; ++i) {
                const std::uint64_t lowest = (i - 1) * 8;
                if (lowest > after && lowest - after > kMaxBlockBits)
                    return c;
                const unsigned key = unsigned {byte_at(i)} << 8 | byte_at(i + 1);
                if (!(kMarkerKeys[key / 64] >> (key % 64) & 1))
                    continue;
                for (unsigned s = 0; s < 8; ++s) {
                    const std::uint64_t start = lowest + s;
                    if (start < first)
                        continue;
                    if (start - after > kMaxBlockBits)
                        return c;
                    if (Marker m = classify(peek_bits(start, 48)); m != Marker::None)
                        return {false, start, m};
                }
            }
        }
    }

    Bzip2Segment segment(std::uint64_t start, std::uint64_t end)
    {
        Bzip2Segment s;
        std::uint64_t first = start / 8, last = (end + 7) / 8;
        auto from = window_.begin() + static_cast<std::ptrdiff_t>(first - base_);
        s.bytes.assign(from, from + static_cast<std::ptrdiff_t>(last - first));
        s.skip = static_cast<unsigned>(start % 8);
        s.count = end - start;
        return s;
    }

    // Makes bits up to end_bit readable; false when the input ends first.
    bool have_bits(std::uint64_t end_bit)
    {
        const std::uint64_t need = (end_bit + 7) / 8;
        while (base_ + filled_ < need) {
            if (source_done_)
                return false;
            if (window_.size() < filled_ + kReadSize) {
                // Exactly what is needed: compact() keeps the window to the blocks in
                // flight, and doubling would leave it at twice its busiest size.
                window_.reserve(filled_ + kReadSize);
                window_.resize(filled_ + kReadSize);
            }
            std::size_t got = source_->read(window_.data() + filled_, kReadSize);
            filled_ += got;
            source_done_ = got == 0;
        }
        return true;
    }

    std::uint8_t byte_at(std::uint64_t byte) const { return window_[static_cast<std::size_t>(byte - base_)]; }

    std::uint64_t peek_bits(std::uint64_t bit, unsigned count) const
    {
        return peek(window_.data(), filled_, bit - base_ * 8, count);
    }

    // Drops input before the oldest block still needed, so memory stays at
    // the blocks in flight.
    void compact()
    {
        std::uint64_t keep = next_bit_ / 8;
        if (keep - base_ < kReadSize)
            return;
        std::size_t drop = static_cast<std::size_t>(keep - base_);
        std::memmove(window_.data(), window_.data() + drop, filled_ - drop);
        filled_ -= drop;
        base_ = keep;
    }

    std::unique_ptr<ByteSource> source_;
    unsigned threads_;
    DecodedHead* record_;
    std::shared_ptr<const DecodedHead> replay_;
    std::size_t replay_pos_ = 0;
    // Input from byte base_ on; the first filled_ bytes are valid.
    std::vector<std::uint8_t> window_;
    std::size_t filled_ = 0;
    std::uint64_t base_ = 0;
    bool source_done_ = false;

    int level_ = 9;
    bool in_stream_ = false;
    bool done_ = false;
    std::uint64_t streams_ = 0;
    std::uint64_t next_bit_ = 0;
    std::uint32_t stream_crc_ = 0;

    std::vector<std::uint8_t> out_;
    std::size_t out_pos_ = 0;
    // Buffers of blocks already read out, handed to the next jobs: reused memory
    // stays resident once, where fresh buffers on every worker would each leave
    // their own pages behind.
    std::vector<std::vector<std::uint8_t>> spare_;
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
