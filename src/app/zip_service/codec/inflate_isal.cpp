#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/little_endian.h"
#include "zip_service/codec/decoder.h"
#include "raw_inflater.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>
#include <string>

namespace zip_service::codec {

namespace {

constexpr std::size_t kMaxChunk = std::numeric_limits<std::uint32_t>::max();

std::string isal_detail(int code)
{
    switch (code) {
    case ISAL_INVALID_BLOCK:
        return "isa-l: invalid deflate block";
    case ISAL_INVALID_SYMBOL:
        return "isa-l: invalid deflate symbol";
    case ISAL_INVALID_LOOKBACK:
        return "isa-l: invalid lookback distance";
    default:
        return "isa-l: error " + std::to_string(code);
    }
}

class IsalInflater : public RawInflater {
public:
    explicit IsalInflater(const char* format) : format_(format) { reset(); }

    void reset() override
    {
        isal_inflate_init(&state_);
        // The gzip framing is ours; ISA-L only keeps the CRC of what it produces.
        state_.crc_flag = ISAL_GZIP_NO_HDR;
        overread_len_ = 0;
    }

    Step inflate(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t out_len) override
    {
        std::size_t in_len = std::min(in.size(), kMaxChunk);
        out_len = std::min(out_len, kMaxChunk);
        state_.next_in = const_cast<std::uint8_t*>(in.data());
        state_.avail_in = static_cast<std::uint32_t>(in_len);
        state_.next_out = out;
        state_.avail_out = static_cast<std::uint32_t>(out_len);
        int ret = isal_inflate(&state_);
        if (ret < 0)
            throw_corrupt(format_, "압축 데이터(Deflate)가 올바르지 않습니다.", isal_detail(ret));
        Step step {in_len - state_.avail_in, out_len - state_.avail_out, state_.block_state == ISAL_BLOCK_FINISH};
        if (step.finished)
            save_overread();
        return step;
    }

    std::span<const std::uint8_t> overread() const override { return {overread_, overread_len_}; }
    std::uint32_t crc() const override { return state_.crc; }

private:
    // ISA-L loads input eight bytes at a time, so at the end of the stream its
    // bit buffer may hold whole bytes of the gzip trailer or the next member.
    void save_overread()
    {
        int bits = state_.read_in_length;
        std::uint64_t held = bits > 0 ? state_.read_in >> (bits % 8) : 0;
        overread_len_ = bits > 0 ? static_cast<std::size_t>(bits / 8) : 0;
        store_le(overread_, held, static_cast<int>(overread_len_));
        state_.read_in = 0;
        state_.read_in_length = 0;
    }

    const char* format_;
    // isal_inflate_init sets what it reads; clearing its tens of KB of buffers for every
    // small ZIP entry cost more than inflating the entry.
    inflate_state state_;
    std::uint8_t overread_[8] {};
    std::size_t overread_len_ = 0;
};

}  // namespace

std::unique_ptr<RawInflater> make_raw_inflater(const char* format)
{
    return std::make_unique<IsalInflater>(format);
}

const char* inflate_core_name()
{
    return "isa-l";
}

}  // namespace zip_service::codec
