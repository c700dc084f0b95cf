/*
 * Picks the encoder for a whole-stream compression: gzip and bzip2 go to their own factories, xz
 * is refused with a CodecError, and None gets a pass-through that forwards bytes to the sink and
 * counts them.
 */
#include "zip_service/codec/encoder.h"

#include "format_encoders.h"
#include "zip_service/codec/codec_error.h"

namespace zip_service::codec {

namespace {

// A plain stream still goes through an Encoder, so callers have one path.
class PlainEncoder final : public Encoder {
public:
    explicit PlainEncoder(ByteSink& sink) : sink_(sink) { }

    void write(const std::uint8_t* data, std::size_t n) override
    {
        // The sink goes first: if it throws, the sizes do not count bytes it refused.
        sink_.write(data, n);
        summary_.uncompressed_size += n;
        summary_.compressed_size += n;
    }

    // Nothing is held back, so there is nothing to flush.
    EncodedSummary finish() override { return summary_; }

private:
    ByteSink& sink_;
    EncodedSummary summary_;
};

}  // namespace

std::unique_ptr<Encoder> make_encoder(Compression compression, ByteSink& sink, const EncoderOptions& options)
{
    switch (compression) {
    case Compression::Gzip:
        return make_gzip_encoder(sink, options);
    case Compression::Bzip2:
        return make_bzip2_encoder(sink, options);
    case Compression::Xz:
        throw CodecError(CodecFault::Failed, "xz 형식으로는 압축할 수 없습니다.");
    case Compression::None:
        break;
    }
    return std::make_unique<PlainEncoder>(sink);
}

}  // namespace zip_service::codec
