#pragma once

// Compressed inputs made in code with the reference libraries, and helpers to
// run our decoders and encoders over them, shared by the codec test programs.

#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/decoder.h"
#include "zip_service/codec/encoder.h"

#include <QByteArray>
#include <QTest>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include <cstdlib>
#include <memory>
#include <random>

namespace codec_fixtures {

// Reads a whole source into memory.
inline std::vector<std::uint8_t> read_all(zip_service::codec::ByteSource& source)
{
    std::vector<std::uint8_t> out;
    std::size_t used = 0;
    for (;;) {
        if (out.size() - used < 65536)
            out.resize(used + 262144);
        const std::size_t got = source.read(out.data() + used, out.size() - used);
        if (got == 0)
            break;
        used += got;
    }
    out.resize(used);
    return out;
}

using namespace zip_service::codec;

// Text-like runs mixed with random stretches, so every core meets both
// matches and incompressible data.
inline QByteArray payload(qsizetype size, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    QByteArray out;
    out.reserve(size);
    static const char* const kWords[] = {"압축 ", "archive ", "MorvaneZIP ", "0123456789", "\n", "데이터 "};
    while (out.size() < size) {
        if (rng() % 4 == 0) {
            for (int i = 0, n = int(rng() % 4096); i < n; ++i)
                out.append(char(rng()));
        } else {
            for (int i = 0, n = int(rng() % 512); i < n; ++i)
                out.append(kWords[rng() % std::size(kWords)]);
        }
    }
    out.truncate(size);
    return out;
}

// One gzip member as zlib writes it (or raw Deflate as a ZIP entry holds it);
// header fields beyond the minimum on request.
inline QByteArray gzip_member(const QByteArray& data, int level = 6, bool full_header = false, bool raw = false)
{
    z_stream strm {};
    if (deflateInit2(&strm, level, Z_DEFLATED, raw ? -15 : 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray name("이름.txt"), comment("comment"), extra("AB\x02\x00xy", 6);
    gz_header header {};
    if (full_header) {
        header.name = reinterpret_cast<Bytef*>(name.data());
        header.comment = reinterpret_cast<Bytef*>(comment.data());
        header.extra = reinterpret_cast<Bytef*>(extra.data());
        header.extra_len = uInt(extra.size());
        header.hcrc = 1;
        deflateSetHeader(&strm, &header);
    }
    QByteArray out(int(deflateBound(&strm, uLong(data.size())) + 256), '\0');
    strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    strm.avail_in = uInt(data.size());
    strm.next_out = reinterpret_cast<Bytef*>(out.data());
    strm.avail_out = uInt(out.size());
    deflate(&strm, Z_FINISH);
    out.truncate(qsizetype(strm.total_out));
    deflateEnd(&strm);
    return out;
}

inline QByteArray bzip2_stream(const QByteArray& data, int level = 9)
{
    QByteArray out(int(data.size() + data.size() / 50 + 1024), '\0');
    auto size = unsigned(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.constData()), unsigned(data.size()), level, 0,
                             0);
    out.truncate(size);
    return out;
}

// block_size > 0 splits the stream into independent blocks as xz -T does.
inline QByteArray xz_stream(const QByteArray& data, std::uint32_t preset = 6, std::uint64_t block_size = 0,
                            lzma_check check = LZMA_CHECK_CRC64)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_mt mt {};
    mt.threads = 2;
    mt.preset = preset;
    mt.block_size = block_size;
    mt.check = check;
    if (lzma_stream_encoder_mt(&strm, &mt) != LZMA_OK)
        return {};
    QByteArray out(int(lzma_stream_buffer_bound(size_t(data.size())) + 4096), '\0');
    strm.next_in = reinterpret_cast<const uint8_t*>(data.constData());
    strm.avail_in = size_t(data.size());
    strm.next_out = reinterpret_cast<uint8_t*>(out.data());
    strm.avail_out = size_t(out.size());
    while (lzma_code(&strm, LZMA_FINISH) == LZMA_OK) { }
    out.truncate(qsizetype(strm.total_out));
    lzma_end(&strm);
    return out;
}

// The xz stream with its block'th block (from 1) asking for another LZMA2 dictionary: its
// header rewritten, with its CRC. The data itself never reaches back that far. The stream
// must carry its blocks' sizes in their headers, as the threaded encoder writes them.
inline QByteArray with_xz_dictionary(QByteArray xz, std::uint32_t dictionary, int block = 1)
{
    qsizetype at = LZMA_STREAM_HEADER_SIZE;
    for (int i = 1;; ++i) {
        auto* header = reinterpret_cast<uint8_t*>(xz.data() + at);
        lzma_filter filters[LZMA_FILTERS_MAX + 1];
        lzma_block options {};
        options.version = 0;
        options.check = LZMA_CHECK_CRC64;
        options.header_size = lzma_block_header_size_decode(header[0]);
        options.filters = filters;
        if (at >= xz.size() || lzma_block_header_decode(&options, nullptr, header) != LZMA_OK)
            return {};
        if (i == block) {
            static_cast<lzma_options_lzma*>(filters[0].options)->dict_size = dictionary;
            const bool encoded = lzma_block_header_encode(&options, header) == LZMA_OK;
            for (int f = 0; filters[f].id != LZMA_VLI_UNKNOWN; ++f)
                std::free(filters[f].options);
            return encoded ? xz : QByteArray();
        }
        for (int f = 0; filters[f].id != LZMA_VLI_UNKNOWN; ++f)
            std::free(filters[f].options);
        if (options.compressed_size == LZMA_VLI_UNKNOWN)
            return {};
        at += qsizetype(options.header_size + ((options.compressed_size + 3) & ~lzma_vli(3)) +
                        lzma_check_size(LZMA_CHECK_CRC64));
    }
}

// Gives at most chunk bytes per read, so every buffer boundary gets crossed.
class ChunkedSource : public ByteSource {
public:
    ChunkedSource(const QByteArray& data, std::size_t chunk) : data_(data), chunk_(chunk) { }
    std::size_t read(std::uint8_t* buf, std::size_t n) override
    {
        std::size_t take = std::min({n, chunk_, std::size_t(data_.size()) - pos_});
        std::copy_n(data_.constData() + pos_, take, buf);
        pos_ += take;
        return take;
    }

private:
    QByteArray data_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

// Decodes all of input, reading into a buffer of read_size bytes at a time.
inline QByteArray decode(Compression compression, const QByteArray& input, std::size_t chunk = 1 << 20,
                         std::size_t read_size = 65536, const DecoderOptions& options = {})
{
    auto decoder = make_decoder(compression, std::make_unique<ChunkedSource>(input, chunk), options);
    QByteArray out;
    std::vector<std::uint8_t> buf(read_size);
    while (std::size_t got = decoder->read(buf.data(), buf.size()))
        out.append(reinterpret_cast<const char*>(buf.data()), qsizetype(got));
    return out;
}

// Raw Deflate inflated by zlib itself, which must find one whole stream ending exactly where
// the bytes do; otherwise a text that no input equals.
inline QByteArray zlib_raw_inflated(const QByteArray& raw)
{
    z_stream strm {};
    if (inflateInit2(&strm, -MAX_WBITS) != Z_OK)
        return "zlib: inflateInit2 failed";
    QByteArray out;
    std::vector<Bytef> buffer(1 << 16);
    strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    strm.avail_in = uInt(raw.size());
    int ret = Z_OK;
    while (ret == Z_OK) {
        strm.next_out = buffer.data();
        strm.avail_out = uInt(buffer.size());
        ret = inflate(&strm, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size() - strm.avail_out));
    }
    const bool whole = ret == Z_STREAM_END && strm.avail_in == 0;
    inflateEnd(&strm);
    return whole ? out : QByteArray("zlib: not one whole stream");
}

struct Encoded {
    QByteArray bytes;
    EncodedSummary summary;
};

// The streams our encoders write: raw Deflate has a factory of its own.
enum class Stream { Deflate, Gzip, Bzip2 };

inline std::unique_ptr<Encoder> make_test_encoder(Stream stream, ByteSink& sink, const EncoderOptions& options)
{
    if (stream == Stream::Deflate)
        return make_deflate_encoder(sink, options);
    return make_encoder(stream == Stream::Gzip ? Compression::Gzip : Compression::Bzip2, sink, options);
}

// Runs one of our encoders over data, written in pieces of write_size bytes.
inline Encoded encode(Stream stream, const QByteArray& data, int level, unsigned threads, qsizetype write_size = 100000)
{
    std::vector<std::uint8_t> out;
    VectorSink sink(out);
    const std::unique_ptr<Encoder> encoder = make_test_encoder(stream, sink, EncoderOptions {level, threads});
    for (qsizetype at = 0; at < data.size(); at += write_size) {
        auto piece = data.mid(at, write_size);
        encoder->write(reinterpret_cast<const std::uint8_t*>(piece.constData()), std::size_t(piece.size()));
    }
    Encoded result;
    result.summary = encoder->finish();
    result.bytes = QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
    return result;
}

inline std::uint32_t crc_of(const QByteArray& data)
{
    return std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), std::size_t(data.size())));
}

}  // namespace codec_fixtures
