/*
 * Wraps one raw Deflate stream as a gzip member. The constructor sends the header to the sink at
 * once, write() feeds the inner encoder, which shares that sink, and finish() ends the inner
 * stream before adding the trailer.
 */
#include "format_encoders.h"
#include "zip_service/codec/little_endian.h"

#include <ctime>
#include <optional>

namespace zip_service::codec {

namespace {

constexpr std::uint8_t kOsUnix = 3;

// XFL as zlib and GNU gzip set it: 2 for the slowest level, 4 for the fastest.
std::uint8_t extra_flags(int level)
{
    return level == 9 ? 2 : level == 1 ? 4 : 0;
}

// A gzip member around a raw Deflate stream: header, stream, CRC-32 and ISIZE.
class GzipEncoder final : public Encoder {
public:
    GzipEncoder(ByteSink& sink, const EncoderOptions& options)
        : sink_(sink), deflate_(make_deflate_encoder(sink, options))
    {
        std::uint8_t header[10] = {0x1f, 0x8b, 8, 0};
        store_le32(header + 4, static_cast<std::uint32_t>(std::time(nullptr)));
        header[8] = extra_flags(options.level);
        header[9] = kOsUnix;
        sink_.write(header, sizeof header);
    }

    void write(const std::uint8_t* data, std::size_t n) override { deflate_->write(data, n); }

    EncodedSummary finish() override
    {
        // The kept summary stops a repeated call from writing a second trailer.
        if (summary_)
            return *summary_;
        // Has to precede the trailer: it writes out the blocks still pending and only then are the
        // CRC and size final.
        EncodedSummary summary = deflate_->finish();
        std::uint8_t trailer[8];
        store_le32(trailer, summary.crc32);
        store_le32(trailer + 4, static_cast<std::uint32_t>(summary.uncompressed_size));
        sink_.write(trailer, sizeof trailer);
        // Header and trailer add 18 bytes, so 100 Deflate bytes count as 118.
        summary.compressed_size += 10 + sizeof trailer;
        summary_ = summary;
        return summary;
    }

private:
    ByteSink& sink_;
    std::unique_ptr<Encoder> deflate_;
    std::optional<EncodedSummary> summary_;
};

}  // namespace

std::unique_ptr<Encoder> make_gzip_encoder(ByteSink& sink, const EncoderOptions& options)
{
    return std::make_unique<GzipEncoder>(sink, options);
}

}  // namespace zip_service::codec
