// A ZIP entry's data by its method, checked against what the central directory says.

#include "zip_service/codec/zip_method.h"
#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/decoder.h"
#include "format_decoders.h"
#include "input_buffer.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zip_service::codec {

namespace {

constexpr std::uint64_t kSmallestDictionary = 4096;

// LZMA as ZIP stores it: a four-byte header (version, properties size), the five property
// bytes, then raw LZMA1 data that ends at the entry's size, with or without an end marker.
class ZipLzmaDecoder : public Decoder {
public:
    ZipLzmaDecoder(std::unique_ptr<ByteSource> source, std::uint64_t size) : in_(std::move(source))
    {
        std::uint8_t header[9];
        for (std::uint8_t& byte : header)
            byte = in_.take_byte("LZMA");
        if (header[2] != 5 || header[3] != 0)
            throw_corrupt("LZMA", "ZIP 항목의 LZMA 머리말이 올바르지 않습니다.");
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, header + 4, 5) != LZMA_OK)
            throw_corrupt("LZMA", "ZIP 항목의 LZMA 속성이 올바르지 않습니다.");
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        // Data of a known size never reaches back further than its own length: a larger
        // dictionary would be memory that is never used.
        const std::uint64_t dictionary =
            std::min<std::uint64_t>(options->dict_size, std::max(size, kSmallestDictionary));
        options->dict_size = static_cast<std::uint32_t>(dictionary);
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma_set_ext_size(*options, size);
        if (dictionary > DICTIONARY_LIMIT) {
            std::free(options);
            throw_memory_limit("LZMA", dictionary, DICTIONARY_LIMIT);
        }
        const lzma_ret ready = lzma_raw_decoder(&stream_, filters);
        std::free(options);
        if (ready != LZMA_OK)
            throw CodecError(CodecFault::Failed, "LZMA 해제를 시작할 수 없습니다.");
    }
    ~ZipLzmaDecoder() override { lzma_end(&stream_); }
    ZipLzmaDecoder(const ZipLzmaDecoder&) = delete;
    ZipLzmaDecoder& operator=(const ZipLzmaDecoder&) = delete;

    std::size_t read(std::uint8_t* buffer, std::size_t size) override
    {
        if (ended_ || size == 0)
            return 0;
        for (;;) {
            const auto in = in_.available();
            stream_.next_in = in.data();
            stream_.avail_in = in.size();
            stream_.next_out = buffer;
            stream_.avail_out = size;
            const lzma_ret result = lzma_code(&stream_, in.empty() ? LZMA_FINISH : LZMA_RUN);
            in_.consume(in.size() - stream_.avail_in);
            const std::size_t produced = size - stream_.avail_out;
            if (result == LZMA_STREAM_END) {
                ended_ = true;
                if (!in_.at_end())
                    throw_trailing_garbage("LZMA");
                return produced;
            }
            if (result == LZMA_BUF_ERROR)
                throw_truncated("LZMA");
            if (result != LZMA_OK)
                throw_corrupt("LZMA", "ZIP 항목의 LZMA 데이터가 손상되었습니다.",
                              "liblzma: error " + std::to_string(static_cast<int>(result)));
            if (produced > 0)
                return produced;
        }
    }

private:
    InputBuffer in_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool ended_ = false;
};

// Passes an entry's data through, never reading more than one byte past its stated size,
// and at its end checks the CRC and the size.
class CheckedEntry : public Decoder {
public:
    CheckedEntry(std::unique_ptr<ByteSource> source, ExpectedData expected)
        : source_(std::move(source)), expected_(expected)
    {
    }

    std::size_t read(std::uint8_t* buffer, std::size_t size) override
    {
        const std::uint64_t room = expected_.size - std::min(seen_, expected_.size) + 1;
        const std::size_t got = source_->read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, room)));
        if (got == 0) {
            check_zip_entry_end(crc_, seen_, expected_);
            return 0;
        }
        crc_ = static_cast<std::uint32_t>(crc32_z(crc_, buffer, got));
        seen_ += got;
        if (seen_ > expected_.size)
            check_zip_entry_end(crc_, seen_, expected_);
        return got;
    }

private:
    std::unique_ptr<ByteSource> source_;
    ExpectedData expected_;
    std::uint32_t crc_ = 0;
    std::uint64_t seen_ = 0;
};

}  // namespace

void check_zip_entry_end(std::uint32_t crc, std::uint64_t size, const ExpectedData& expected)
{
    if (size != expected.size)
        throw_corrupt("ZIP", "풀린 크기가 중앙 디렉터리에 기록된 값과 다릅니다.");
    if (crc != expected.crc32)
        throw_corrupt("ZIP", "CRC가 맞지 않습니다.");
}

std::unique_ptr<Decoder> make_zip_entry_decoder(std::uint16_t method, std::unique_ptr<ByteSource> source,
                                                ExpectedData expected)
{
    switch (static_cast<ZipMethod>(method)) {
    case ZipMethod::Stored:
        return std::make_unique<CheckedEntry>(std::move(source), expected);
    case ZipMethod::Deflate:
        // The Deflate core computes the CRC as it decodes; it checks and bounds itself.
        return make_deflate_decoder(std::move(source), expected);
    case ZipMethod::Bzip2:
        return std::make_unique<CheckedEntry>(make_bzip2_decoder(std::move(source)), expected);
    case ZipMethod::Lzma:
        return std::make_unique<CheckedEntry>(std::make_unique<ZipLzmaDecoder>(std::move(source), expected.size),
                                              expected);
    case ZipMethod::Deflate64:
        break;
    }
    return nullptr;
}

bool zip_method_supported(std::uint16_t method)
{
    switch (static_cast<ZipMethod>(method)) {
    case ZipMethod::Stored:
    case ZipMethod::Deflate:
    case ZipMethod::Bzip2:
    case ZipMethod::Lzma:
        return true;
    case ZipMethod::Deflate64:
        break;
    }
    return false;
}

}  // namespace zip_service::codec
