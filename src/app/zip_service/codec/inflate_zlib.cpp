/*
 * Decodes raw Deflate with zlib behind the RawInflater interface. One z_stream lives as long as
 * the object, and reset() readies it for another stream without allocating it again. Each
 * inflate() call points that state at the caller's buffers, runs zlib once, reports how far both
 * sides moved and adds the output to a running CRC-32.
 */
#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/decoder.h"
#include "raw_inflater.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace zip_service::codec {

namespace {

constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max();

class ZlibInflater : public RawInflater {
public:
    explicit ZlibInflater(const char* format) : format_(format)
    {
        // Negative window bits select raw Deflate: zlib then parses no header and checks no
        // trailer, so it keeps no checksum of its own.
        if (inflateInit2(&strm_, -MAX_WBITS) != Z_OK)
            throw_out_of_memory(format_);
    }
    ~ZlibInflater() override { inflateEnd(&strm_); }
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    void reset() override
    {
        inflateReset(&strm_);
        crc_ = 0;
    }

    Step inflate(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t out_len) override
    {
        std::size_t in_len = std::min(in.size(), kMaxChunk);
        out_len = std::min(out_len, kMaxChunk);
        strm_.next_in = const_cast<Bytef*>(in.data());
        strm_.avail_in = static_cast<uInt>(in_len);
        strm_.next_out = out;
        strm_.avail_out = static_cast<uInt>(out_len);
        int ret = ::inflate(&strm_, Z_NO_FLUSH);
        if (ret == Z_MEM_ERROR)
            throw_out_of_memory(format_);
        // Z_BUF_ERROR passes as a normal step: it means only that zlib could make no progress with
        // this input and room.
        if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT || ret == Z_STREAM_ERROR)
            throw_corrupt(format_, "압축 데이터(Deflate)가 올바르지 않습니다.",
                          strm_.msg ? strm_.msg : "zlib: invalid data");
        // zlib counts both avail fields down: 100 bytes offered with 30 left over means 70
        // consumed.
        Step step {in_len - strm_.avail_in, out_len - strm_.avail_out, ret == Z_STREAM_END};
        crc_ = crc32_z(crc_, out, step.produced);
        return step;
    }

    // zlib gives back unused input itself, so nothing is ever held over.
    std::span<const std::uint8_t> overread() const override { return {}; }
    std::uint32_t crc() const override { return static_cast<std::uint32_t>(crc_); }

private:
    const char* format_;
    z_stream strm_ {};
    uLong crc_ = 0;
};

}  // namespace

std::unique_ptr<RawInflater> make_raw_inflater(const char* format)
{
    return std::make_unique<ZlibInflater>(format);
}

const char* inflate_core_name()
{
    return "zlib";
}

}  // namespace zip_service::codec
