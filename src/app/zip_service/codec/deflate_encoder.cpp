#include "deflate_join.h"
#include "kept_objects.h"
#include "whole_deflate.h"
#include "zip_service/codec/encoder.h"
#include "zip_service/codec/work_pool.h"

#include <zlib.h>

#include <algorithm>
#include <vector>
#include <utility>

namespace zip_service::codec {

namespace {

// Input per piece of the stream. Pieces are compressed apart, one per core, and each starts
// without the 32 KiB of history before it, which libdeflate cannot be primed with; the larger a
// piece, the less that costs. On 320 MB of shared libraries at level 6, 2 MiB pieces cost
// 0.08 % against one libdeflate stream (1 MiB: 0.16 %, 4 MiB: 0.04 %), and the last piece
// of an entry keeps one core alone for about 20 ms only.
constexpr std::size_t kPieceSize = 2 << 20;
// Pieces in flight at most: two per core and one more, which keeps two cores busy, but never
// more than five, whatever the number of cores. Each holds an input and an output buffer of
// about a piece, which the encoder keeps and hands to the next pieces, so that its buffers stay
// within 22 MiB on a machine of any size and no thread's allocator is left holding freed ones.
// On more than five cores a large entry is compressed on five.
constexpr std::size_t kMaxInFlight = 5;

struct Piece {
    // The input, empty again, and the piece's compressed bytes, both with their capacity.
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc = 0;
    std::size_t size = 0;
};

// One piece, compressed whole by libdeflate into out and, unless last, made ready to be followed
// by the next. The last one stays as libdeflate wrote it, as a small entry's stream does.
Piece compress_piece(DeflateCompressors& compressors, DeflateWalkers& walkers, std::vector<std::uint8_t> input,
                     std::vector<std::uint8_t> out, bool last)
{
    Piece piece;
    piece.size = input.size();
    piece.crc = crc32_of(input);
    out.clear();
    deflate_whole(compressors, input, out);
    if (!last)
        make_joinable(walkers, out, input);
    input.clear();
    piece.input = std::move(input);
    piece.bytes = std::move(out);
    return piece;
}

// One raw Deflate stream, compressed in pieces on worker threads and written in order.
class DeflateEncoder final : public Encoder {
public:
    DeflateEncoder(ByteSink& sink, const EncoderOptions& options)
        : sink_(sink),
          compressors_(options.level),
          jobs_(resolve_threads(options.threads, kMaxInFlight), [this](Piece piece) { write_out(std::move(piece)); },
                {std::min<std::size_t>(2 * std::size_t {resolve_threads(options.threads)} + 1, kMaxInFlight), 0})
    {
    }

    void write(const std::uint8_t* data, std::size_t n) override
    {
        while (n > 0) {
            // A full piece goes only once more input comes, so that the last piece, which
            // keeps its final mark, is never an empty one after a full one.
            if (input_.size() == kPieceSize)
                dispatch(false);
            if (input_.capacity() < kPieceSize)
                input_.reserve(kPieceSize);
            const std::size_t take = std::min(n, kPieceSize - input_.size());
            input_.insert(input_.end(), data, data + take);
            data += take;
            n -= take;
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
        summary_.uncompressed_size += input_.size();
        std::vector<std::uint8_t> input = std::exchange(input_, inputs_.take());
        // Made here rather than on a worker, so that one allocator holds the buffers, and the
        // next large entry finds them there again.
        std::vector<std::uint8_t> out = outputs_.take();
        out.reserve(deflate_bound(kPieceSize));
        auto job = [compressors = &compressors_, walkers = &walkers_, input = std::move(input), out = std::move(out),
                    last]() mutable {
            return compress_piece(*compressors, *walkers, std::move(input), std::move(out), last);
        };
        // A stream that fits one piece is compressed on the caller's thread, starting none.
        jobs_.run(std::move(job), last ? JobTurn::Last : JobTurn::MoreFollow);
    }

    void write_out(Piece piece)
    {
        sink_.write(piece.bytes.data(), piece.bytes.size());
        summary_.crc32 =
            static_cast<std::uint32_t>(crc32_combine(summary_.crc32, piece.crc, static_cast<z_off_t>(piece.size)));
        summary_.compressed_size += piece.bytes.size();
        inputs_.give_back(std::move(piece.input));
        outputs_.give_back(std::move(piece.bytes));
    }

    ByteSink& sink_;
    // The jobs use these, and end before they go.
    DeflateCompressors compressors_;
    DeflateWalkers walkers_;
    std::vector<std::uint8_t> input_;
    // Buffers of pieces written, for the next ones.
    KeptObjects<std::vector<std::uint8_t>> inputs_;
    KeptObjects<std::vector<std::uint8_t>> outputs_;
    EncodedSummary summary_;
    bool finished_ = false;
    // Last, so destroyed first: an encoder dropped mid-stream lets the queued jobs finish
    // and joins the workers before the compressors and walkers they use go.
    OrderedJobs<Piece> jobs_;
};

}  // namespace

std::unique_ptr<Encoder> make_deflate_encoder(ByteSink& sink, const EncoderOptions& options)
{
    return std::make_unique<DeflateEncoder>(sink, options);
}

}  // namespace zip_service::codec
