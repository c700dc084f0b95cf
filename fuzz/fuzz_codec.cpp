// The codec's decoders against the reference libraries (zlib, libbz2, liblzma).
// Valid input: the fuzzer's bytes are compressed by the reference library, and our decoder
// must give them back exactly, on one thread and on two, read in any piece size.
// Any input: whatever our decoder accepts, the reference library must accept too and give
// the same bytes; a decoder that returns wrong data is a finding, one that refuses is not.
// Our bzip2 encoder (first byte's bit 0x40): the fuzzer's bytes, repeated or spread into runs,
// compressed by it at any level on one thread or two, must come back exactly from libbz2 and
// from our decoder.

#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/decoder.h"
#include "zip_service/codec/encoder.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace codec = zip_service::codec;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The text of the last refusal, for a finding's report.
std::string last_refusal;

// Hands the decoder at most piece_ bytes a call, so refills land at varied places in a header or
// block. It keeps a reference to the data, not a copy, so the vector must outlive the source.
class MemorySource : public codec::ByteSource {
public:
    MemorySource(const Bytes& data, std::size_t piece) : data_(data), piece_(piece) { }
    std::size_t read(std::uint8_t* buffer, std::size_t size) override
    {
        // The smallest limit wins: with 10 bytes left, a piece of 98 and a request for 4096, this
        // read gives 10 and the next gives 0, which marks the end.
        const std::size_t count = std::min({size, piece_, data_.size() - at_});
        // An empty vector may have a null data(), which memcpy must not get even for a count of
        // zero.
        if (count > 0)
            std::memcpy(buffer, data_.data() + at_, count);
        at_ += count;
        return count;
    }

private:
    const Bytes& data_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

// The fuzz target casts a number from 0 to 3 to this type, so the values must stay contiguous from
// zero.
enum class Kind { Gzip, Bzip2, Xz, Deflate };

// Output past this is not compared: a few bytes of input may stand for gigabytes.
constexpr std::size_t kMostOutput = std::size_t {64} << 20;

// Ours, or nothing when the decoder refused the input.
std::optional<Bytes> ours(Kind kind, const Bytes& input, unsigned threads, std::size_t in_piece, std::size_t out_piece,
                          std::uint32_t crc, std::uint64_t size)
{
    try {
        auto source = std::make_unique<MemorySource>(input, in_piece);
        // Deflate falls through to Xz here, which does no harm because the entry decoder chosen
        // below does not use this value.
        const codec::Compression stream = kind == Kind::Gzip ? codec::Compression::Gzip
            : kind == Kind::Bzip2                            ? codec::Compression::Bzip2
                                                             : codec::Compression::Xz;
        // Method 8 is Deflate in the ZIP format. Raw Deflate carries no checksum, so the expected
        // CRC and size come from the caller; the thread count does not apply to this branch.
        const std::unique_ptr<codec::Decoder> decoder = kind == Kind::Deflate
            ? codec::make_zip_entry_decoder(8, std::move(source), {crc, size})
            : codec::make_decoder(stream, std::move(source), {.threads = threads});
        Bytes out;
        std::vector<std::uint8_t> piece(out_piece);
        for (;;) {
            const std::size_t got = decoder->read(piece.data(), piece.size());
            if (got == 0)
                return out;
            out.insert(out.end(), piece.data(), piece.data() + got);
            if (out.size() > kMostOutput)
                return std::nullopt;  // a bomb; nothing to compare
        }
    } catch (const codec::CodecError& error) {
        last_refusal = error.what();
        return std::nullopt;
    }
}

// Decodes gzip members one after another, or a single raw Deflate stream. Corrupt or truncated
// input, output past the limit and bytes left after a raw stream all give nothing.
std::optional<Bytes> reference_gzip(const Bytes& input, bool raw)
{
    Bytes out;
    z_stream stream {};
    // zlib reads the format from the window bits: a negative value means raw Deflate, and 16 added
    // means a gzip wrapper.
    if (inflateInit2(&stream, raw ? -MAX_WBITS : 16 + MAX_WBITS) != Z_OK)
        std::abort();
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    std::uint8_t buffer[65536];
    for (;;) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        const int result = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        if (result == Z_STREAM_END) {
            if (raw || stream.avail_in == 0)
                break;
            // Zeros after the last member are padding, as GNU gzip reads them.
            if (std::all_of(stream.next_in, stream.next_in + stream.avail_in, [](Bytef b) { return b == 0; })) {
                // Counts the padding as consumed, so that the check for leftover input after the
                // loop passes.
                stream.avail_in = 0;
                break;
            }
            // The reset leaves next_in and avail_in alone, so decoding goes on right behind the
            // finished member.
            inflateReset(&stream);  // the next gzip member
            continue;
        }
        // Truncated input ends here too: with nothing left to read or write, inflate returns
        // Z_BUF_ERROR rather than Z_OK.
        if (result != Z_OK || out.size() > kMostOutput) {
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    const bool whole = stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? std::optional<Bytes>(out) : std::nullopt;
}

std::optional<Bytes> reference_bzip2(const Bytes& input)
{
    Bytes out;
    std::size_t at = 0;
    std::uint8_t buffer[65536];
    while (at < input.size()) {
        // Zeros after a stream are padding, as bzip2 reads them.
        if (at > 0 && std::all_of(input.begin() + static_cast<std::ptrdiff_t>(at), input.end(), [](std::uint8_t b) {
                return b == 0;
            }))
            break;
        bz_stream stream {};
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
            std::abort();
        stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(input.data() + at));
        stream.avail_in = static_cast<unsigned>(input.size() - at);
        int result = BZ_OK;
        while (result == BZ_OK) {
            stream.next_out = reinterpret_cast<char*>(buffer);
            stream.avail_out = sizeof buffer;
            result = BZ2_bzDecompress(&stream);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
            if (result == BZ_OK && stream.avail_in == 0 && stream.avail_out == sizeof buffer)
                result = BZ_UNEXPECTED_EOF;
            if (out.size() > kMostOutput)
                result = BZ_MEM_ERROR;
        }
        at = input.size() - stream.avail_in;
        BZ2_bzDecompressEnd(&stream);
        if (result != BZ_STREAM_END)
            return std::nullopt;
    }
    return out;
}

std::optional<Bytes> reference_xz(const Bytes& input)
{
    Bytes out;
    lzma_stream stream = LZMA_STREAM_INIT;
    // LZMA_CONCATENATED makes liblzma handle following streams and padding itself, so no outer
    // loop is needed here. The maximum memory limit keeps large dictionaries from being refused.
    if (lzma_stream_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
        std::abort();
    stream.next_in = input.data();
    stream.avail_in = input.size();
    std::uint8_t buffer[65536];
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        // In concatenated mode the decoder reports the end only after LZMA_FINISH tells it that no
        // more input will come.
        result = lzma_code(&stream, stream.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        if (out.size() > kMostOutput)
            result = LZMA_MEM_ERROR;
    }
    lzma_end(&stream);
    return result == LZMA_STREAM_END ? std::optional<Bytes>(out) : std::nullopt;
}

std::optional<Bytes> reference(Kind kind, const Bytes& input)
{
    switch (kind) {
    case Kind::Gzip:
        return reference_gzip(input, false);
    case Kind::Deflate:
        return reference_gzip(input, true);
    case Kind::Bzip2:
        return reference_bzip2(input);
    case Kind::Xz:
        return reference_xz(input);
    }
    return std::nullopt;
}

// Compresses in one call per library, into a buffer sized for the worst case and then cut to the
// real length. The level may be any byte value; each branch folds it into its library's range.
Bytes compressed(Kind kind, const Bytes& plain, int level)
{
    Bytes out;
    switch (kind) {
    case Kind::Gzip:
    case Kind::Deflate: {
        z_stream stream {};
        deflateInit2(&stream, level % 10, Z_DEFLATED, kind == Kind::Gzip ? 16 + MAX_WBITS : -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY);
        // With room for the worst case, one deflate call with Z_FINISH completes the stream.
        out.resize(deflateBound(&stream, static_cast<uLong>(plain.size())) + 16);
        stream.next_in = const_cast<Bytef*>(plain.data());
        stream.avail_in = static_cast<uInt>(plain.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        break;
    }
    case Kind::Bzip2: {
        // Incompressible data grows, so 1000 bytes get 1000 + 10 + 700 = 1710 bytes of room. The
        // call takes length as the capacity and returns the compressed size in it.
        auto length = static_cast<unsigned>(plain.size() + plain.size() / 100 + 700);
        out.resize(length);
        char nothing = 0;  // libbz2 refuses a null source even for no bytes
        char* source = plain.empty() ? &nothing : reinterpret_cast<char*>(const_cast<std::uint8_t*>(plain.data()));
        if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length, source,
                                     static_cast<unsigned>(plain.size()), 1 + level % 9, 0, 0) != BZ_OK)
            std::abort();
        out.resize(length);
        break;
    }
    case Kind::Xz: {
        out.resize(lzma_stream_buffer_bound(plain.size()));
        std::size_t position = 0;
        lzma_easy_buffer_encode(static_cast<std::uint32_t>(level % 4), LZMA_CHECK_CRC64, nullptr, plain.data(),
                                plain.size(), out.data(), &position, out.size());
        out.resize(position);
        break;
    }
    }
    return out;
}

Bytes our_bzip2(const Bytes& plain, int level, unsigned threads, std::size_t piece)
{
    Bytes out;
    codec::VectorSink sink(out);
    const auto encoder = codec::make_encoder(codec::Compression::Bzip2, sink, {.level = level, .threads = threads});
    for (std::size_t at = 0; at < plain.size(); at += piece)
        encoder->write(plain.data() + at, std::min(piece, plain.size() - at));
    encoder->finish();
    return out;
}

// Aborting is what makes the fuzzer record the current input as a crash.
void differ(const char* what)
{
    std::fprintf(stderr, "FUZZ FAILURE: %s (last refusal: %s)\n", what, last_refusal.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const Kind kind = static_cast<Kind>(data[0] % 4);
    const bool valid = (data[0] & 0x80) != 0;
    const unsigned threads = 1 + (data[1] & 1);
    const std::size_t in_piece = 1 + (data[1] >> 1) * 97;
    const std::size_t out_piece = 1 + data[2] * 131;
    const Bytes rest(data + 3, data + size);

    if (data[0] & 0x40) {
        // Runs reach the first step's edges and the block limit: each pair of bytes is a byte
        // and how many more of it follow.
        Bytes plain;
        if (data[2] & 8) {
            for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
                plain.insert(plain.end(), std::size_t {rest[i + 1]} + 1, rest[i]);
        } else {
            for (int i = 0; i <= (data[2] & 7); ++i)
                plain.insert(plain.end(), rest.begin(), rest.end());
        }
        const Bytes stream = our_bzip2(plain, 1 + (data[2] >> 4) % 9, threads, in_piece * 37);
        const std::optional<Bytes> theirs = reference_bzip2(stream);
        if (!theirs)
            differ("libbz2 refused what our bzip2 encoder wrote");
        if (*theirs != plain)
            differ("libbz2 decoded what our bzip2 encoder wrote to other bytes");
        const std::optional<Bytes> mine = ours(Kind::Bzip2, stream, threads, in_piece, out_piece, 0, 0);
        if (!mine || *mine != plain)
            differ("our decoder did not give back what our bzip2 encoder wrote");
        return 0;
    }

    if (valid) {
        // Repeat the input a few times so that blocks and windows fill.
        Bytes plain;
        for (int i = 0; i <= (data[2] & 7); ++i)
            plain.insert(plain.end(), rest.begin(), rest.end());
        const Bytes input = compressed(kind, plain, data[2]);
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, plain.data(), static_cast<uInt>(plain.size())));
        const std::optional<Bytes> decoded = ours(kind, input, threads, in_piece, out_piece, crc, plain.size());
        if (!decoded)
            differ("refused a valid stream");
        if (*decoded != plain)
            differ("decoded a valid stream to other bytes");
        return 0;
    }

    if (kind == Kind::Deflate) {
        // An entry is checked against its CRC and size: take them from what zlib decodes.
        const std::optional<Bytes> theirs = reference(kind, rest);
        if (!theirs)
            return 0;
        const auto crc = static_cast<std::uint32_t>(crc32(0, theirs->data(), static_cast<uInt>(theirs->size())));
        const std::optional<Bytes> mine = ours(kind, rest, threads, in_piece, out_piece, crc, theirs->size());
        if (!mine)
            differ("refused a Deflate stream that zlib decodes");
        if (*mine != *theirs)
            differ("decoded a Deflate stream to other bytes than zlib");
        return 0;
    }
    const std::optional<Bytes> mine = ours(kind, rest, threads, in_piece, out_piece, 0, 0);
    if (!mine)
        return 0;  // a refusal is always allowed
    const std::optional<Bytes> theirs = reference(kind, rest);
    if (!theirs)
        differ("accepted a stream that the reference library refuses");
    if (*theirs != *mine)
        differ("accepted a stream and gave other bytes than the reference library");
    return 0;
}
