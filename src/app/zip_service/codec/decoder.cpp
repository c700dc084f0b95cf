/*
 * Recognises a compression format from leading bytes and builds the matching Decoder over a
 * ByteSource. Sniffing looks only at the bytes it is handed and consumes nothing, so the source
 * passed on to make_decoder must still begin with the signature. DecodedHead holds decoded bytes,
 * up to a budget, that one pass can record and a later one replay.
 */
#include "zip_service/codec/decoder.h"

#include "decoded_head.h"
#include "format_decoders.h"
#include "zip_service/codec/work_pool.h"

#include <algorithm>

namespace zip_service::codec {

namespace {

constexpr std::uint8_t kGzipMagic[] = {0x1f, 0x8b};
constexpr std::uint8_t kBzip2Magic[] = {'B', 'Z', 'h'};
constexpr std::uint8_t kXzMagic[] = {0xfd, '7', 'z', 'X', 'Z', 0x00};

template <std::size_t N> bool starts_with(const std::uint8_t* head, std::size_t n, const std::uint8_t (&magic)[N])
{
    // The length test comes first, so std::equal never reads past a head shorter than the
    // signature.
    return n >= N && std::equal(magic, magic + N, head);
}

// Stored data still goes through a Decoder, so callers have one path.
class PlainDecoder : public Decoder {
public:
    explicit PlainDecoder(std::unique_ptr<ByteSource> source) : source_(std::move(source)) { }
    std::size_t read(std::uint8_t* buf, std::size_t n) override { return source_->read(buf, n); }

private:
    std::unique_ptr<ByteSource> source_;
};

}  // namespace

DecodedHead::DecodedHead(std::size_t budget) : state_(std::make_unique<State>())
{
    state_->budget = budget;
}

// Defined here because destroying state_ needs the complete State, which decoded_head.h supplies.
DecodedHead::~DecodedHead() = default;

std::span<const std::uint8_t> DecodedHead::data() const
{
    // A view, not a copy: it is valid only while this object lives and its vector isn't changed.
    return state_->data;
}

Compression sniff_compression(const std::uint8_t* head, std::size_t n)
{
    if (starts_with(head, n, kGzipMagic))
        return Compression::Gzip;
    // The block size digit is part of the signature: "BZh" alone is common text.
    if (starts_with(head, n, kBzip2Magic) && n > 3 && head[3] >= '1' && head[3] <= '9')
        return Compression::Bzip2;
    if (starts_with(head, n, kXzMagic))
        return Compression::Xz;
    return Compression::None;
}

std::unique_ptr<Decoder> make_decoder(Compression compression, std::unique_ptr<ByteSource> source,
                                      const DecoderOptions& options)
{
    switch (compression) {
    case Compression::Gzip:
        return make_gzip_decoder(std::move(source));
    case Compression::Bzip2:
        // With one thread the serial decoder is used. It isn't given the options, so that path
        // neither fills options.record nor reads options.replay.
        if (unsigned threads = resolve_threads(options.threads); threads > 1)
            return make_parallel_bzip2_decoder(std::move(source), options);
        return make_bzip2_decoder(std::move(source));
    case Compression::Xz:
        return make_xz_decoder(std::move(source), options);
    case Compression::None:
        break;
    }
    return std::make_unique<PlainDecoder>(std::move(source));
}

}  // namespace zip_service::codec
