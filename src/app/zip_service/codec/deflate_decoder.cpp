#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/decoder.h"
#include "input_buffer.h"
#include "raw_inflater.h"

#include <algorithm>

namespace zip_service::codec {

namespace {

constexpr const char* kFormat = "Deflate";

class DeflateDecoder : public Decoder {
public:
    DeflateDecoder(std::unique_ptr<ByteSource> source, std::optional<ExpectedData> expected)
        : in_(std::move(source)), core_(make_raw_inflater(kFormat)), expected_(expected)
    {
    }

    std::size_t read(std::uint8_t* buf, std::size_t n) override
    {
        // A stated size bounds the output: one byte past it is already an error.
        if (expected_)
            n = static_cast<std::size_t>(
                std::min<std::uint64_t>(n, expected_->size - std::min(size_, expected_->size) + 1));
        while (!done_ && n > 0) {
            RawInflater::Step step = inflate_step(*core_, in_, buf, n, kFormat);
            size_ += step.produced;
            if (expected_ && size_ > expected_->size)
                check_zip_entry_end(core_->crc(), size_, *expected_);
            if (step.finished)
                finish();
            if (step.produced > 0)
                return step.produced;
        }
        return 0;
    }

private:
    // The source holds exactly the entry's data, so nothing may follow the stream.
    void finish()
    {
        done_ = true;
        if (!in_.at_end())
            throw_trailing_garbage(kFormat);
        if (expected_)
            check_zip_entry_end(core_->crc(), size_, *expected_);
    }

    InputBuffer in_;
    std::unique_ptr<RawInflater> core_;
    std::optional<ExpectedData> expected_;
    std::uint64_t size_ = 0;
    bool done_ = false;
};

}  // namespace

RawInflater::Step inflate_step(RawInflater& core, InputBuffer& in, std::uint8_t* out, std::size_t out_len,
                               const char* format)
{
    auto bytes = in.available();
    RawInflater::Step step = core.inflate(bytes, out, out_len);
    in.consume(step.consumed);
    if (step.finished) {
        in.unread(core.overread());
    } else if (step.produced == 0 && step.consumed == 0) {
        if (bytes.empty())
            throw_truncated(format);
        // Both cores always move when given input and room; one that did not
        // would otherwise have its caller spin forever.
        throw_corrupt(format, "압축 데이터(Deflate)를 더 풀 수 없습니다.");
    }
    return step;
}

std::unique_ptr<Decoder> make_deflate_decoder(std::unique_ptr<ByteSource> source, std::optional<ExpectedData> expected)
{
    return std::make_unique<DeflateDecoder>(std::move(source), expected);
}

}  // namespace zip_service::codec
