/*
 * Decodes bzip2 data of one or more streams in a row, one after the other on the calling thread.
 * Each read opens a stream if none is open, lets libbz2 work on the buffered input, and repeats
 * until there is output or no further stream follows. The input buffer outlives the single
 * streams, so each one starts where the previous one stopped. Faults in the data are thrown as
 * codec errors.
 */
#include "zip_service/codec/codec_error.h"
#include "format_decoders.h"
#include "input_buffer.h"

#include <bzlib.h>

#include <algorithm>
#include <limits>
#include <string>

namespace zip_service::codec {

namespace {

constexpr const char* kFormat = "bzip2";
constexpr std::uint8_t kMagic[] = {'B', 'Z', 'h'};
// libbz2 counts in unsigned, so longer spans are handed over in parts.
constexpr std::size_t kMaxChunk = std::numeric_limits<unsigned>::max();

// Codes without a case of their own keep their number in the detail text.
[[noreturn]] void throw_bzip2_error(int code)
{
    switch (code) {
    case BZ_DATA_ERROR:
        throw_corrupt(kFormat, "블록 데이터가 올바르지 않거나 CRC가 맞지 않습니다.", "libbz2: BZ_DATA_ERROR");
    case BZ_DATA_ERROR_MAGIC:
        throw_corrupt(kFormat, "bzip2 헤더가 아닙니다.", "libbz2: BZ_DATA_ERROR_MAGIC");
    case BZ_MEM_ERROR:
        throw_out_of_memory(kFormat);
    default:
        throw_corrupt(kFormat, "데이터를 풀 수 없습니다.", "libbz2: error " + std::to_string(code));
    }
}

class Bzip2Decoder : public Decoder {
public:
    explicit Bzip2Decoder(std::unique_ptr<ByteSource> source) : in_(std::move(source)) { }
    ~Bzip2Decoder() override { end_stream(); }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    std::size_t read(std::uint8_t* buf, std::size_t n) override
    {
        if (n == 0)
            return 0;
        for (;;) {
            // Set by an earlier decompress_some. The flag is cleared first, so a following stream
            // is opened below, and otherwise done_ makes this and later reads return 0.
            if (ended_) {
                ended_ = false;
                done_ = !next_stream_follows(in_, kMagic, kFormat);
            }
            if (done_)
                return 0;
            if (!open_)
                begin_stream();
            // Zero here is not the end: libbz2 may only have taken input, or closed a stream
            // without data. Returning it would look like the end to the caller, so the loop goes
            // on.
            std::size_t produced = decompress_some(buf, n);
            if (produced > 0)
                return produced;
        }
    }

private:
    void begin_stream()
    {
        // Only the first stream can meet empty input; later ones are opened after
        // next_stream_follows has said yes.
        if (streams_ == 0 && in_.at_end())
            throw_empty_input();
        // Cleared for each stream; null allocator fields make libbz2 use its default memory
        // functions. Its state points back at strm_, so the decoder must stay in place while a
        // stream is open.
        strm_ = bz_stream {};
        int ret = BZ2_bzDecompressInit(&strm_, 0, 0);
        if (ret != BZ_OK)
            throw_bzip2_error(ret);
        open_ = true;
        ++streams_;
    }

    void end_stream()
    {
        // Runs at the end marker and again from the destructor; open_ prevents a second release.
        if (open_)
            BZ2_bzDecompressEnd(&strm_);
        open_ = false;
    }

    std::size_t decompress_some(std::uint8_t* buf, std::size_t n)
    {
        auto in = in_.available();
        std::size_t in_len = std::min(in.size(), kMaxChunk);
        std::size_t out_len = std::min(n, kMaxChunk);
        // The cast only satisfies libbz2's non-const field; it does not write to its input.
        strm_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
        strm_.avail_in = static_cast<unsigned>(in_len);
        strm_.next_out = reinterpret_cast<char*>(buf);
        strm_.avail_out = static_cast<unsigned>(out_len);
        int ret = BZ2_bzDecompress(&strm_);
        std::size_t consumed = in_len - strm_.avail_in;
        std::size_t produced = out_len - strm_.avail_out;
        // Done before the result is examined, so the buffer stands right behind the stream: with
        // 100 bytes offered and 30 left over, 70 are consumed and the 30 are searched for a next
        // stream.
        in_.consume(consumed);
        if (ret == BZ_STREAM_END) {
            // libbz2 reads no further than the end-of-stream marker, so what
            // remains is exactly what follows this stream, however short it was. It is
            // looked at on the next call, once this stream's last bytes are handed out.
            end_stream();
            ended_ = true;
        } else if (ret != BZ_OK) {
            throw_bzip2_error(ret);
        } else if (produced == 0 && consumed == 0 && in.empty()) {
            // All three conditions are needed, because libbz2 can still give out data from a
            // decoded block after the input has run dry.
            throw_truncated(kFormat);
        }
        return produced;
    }

    InputBuffer in_;
    bz_stream strm_ {};
    bool open_ = false;
    bool ended_ = false;
    bool done_ = false;
    std::uint64_t streams_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> make_bzip2_decoder(std::unique_ptr<ByteSource> source)
{
    return std::make_unique<Bzip2Decoder>(std::move(source));
}

}  // namespace zip_service::codec
