#include "zip_service/codec/codec_error.h"
#include "format_decoders.h"
#include "input_buffer.h"
#include "zip_service/codec/work_pool.h"

#include <lzma.h>

#include <algorithm>
#include <optional>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace zip_service::codec {

namespace {

constexpr const char* kFormat = "xz";
// Above this liblzma decodes on fewer threads, or on one.
constexpr std::uint64_t kThreadingMemoryLimit = std::uint64_t {128} << 20;
// The largest block header.
constexpr std::size_t kLongestBlockHeader = 1024;

// The memory that the block header ending at the end of input asks liblzma for; nothing when
// input does not end with a block header. liblzma refuses a block that asks for more than the
// limit as soon as it has read the block's header, and, decoding on threads, counts only
// what it already holds as its memory use.
std::optional<std::uint64_t> memory_for_block_ending(std::span<const std::uint8_t> input)
{
    for (std::size_t size = 8; size <= std::min(input.size(), kLongestBlockHeader); size += 4) {
        const std::uint8_t* header = input.data() + input.size() - size;
        if (header[0] == 0 || lzma_block_header_size_decode(header[0]) != size)
            continue;
        lzma_filter filters[LZMA_FILTERS_MAX + 1];
        lzma_block block {};
        block.version = 0;
        block.header_size = static_cast<std::uint32_t>(size);
        block.check = LZMA_CHECK_NONE;
        block.filters = filters;
        // The header's own CRC tells a header from bytes that only look like its start.
        if (lzma_block_header_decode(&block, nullptr, header) != LZMA_OK)
            continue;
        const std::uint64_t needed = lzma_raw_decoder_memusage(filters);
        for (std::size_t i = 0; filters[i].id != LZMA_VLI_UNKNOWN; ++i)
            std::free(filters[i].options);
        if (needed != UINT64_MAX)
            return needed;
    }
    return std::nullopt;
}

class XzDecoder : public Decoder {
public:
    XzDecoder(std::unique_ptr<ByteSource> source, const DecoderOptions& options)
        : in_(std::move(source)), limit_(options.memory_limit)
    {
        lzma_mt mt {};
        // Every stream of the file and the padding between them. Not fail-fast:
        // with it liblzma reports a cut-off file as corrupt data, not as cut off.
        mt.flags = LZMA_CONCATENATED;
        mt.threads = resolve_threads(options.threads);
        mt.timeout = 0;
        // The hard limit: needing more than this is an error, while the threading limit only costs
        // speed. The smaller value wins there: a memory_limit of 64 MiB gives 64, one of 1 GiB
        // gives 128.
        mt.memlimit_stop = options.memory_limit;
        // One thread means liblzma's direct mode: no block is buffered whole.
        mt.memlimit_threading = mt.threads == 1 ? 0 : std::min(kThreadingMemoryLimit, options.memory_limit);
        lzma_ret ret = lzma_stream_decoder_mt(&strm_, &mt);
        if (ret != LZMA_OK)
            throw_xz_error(ret);
    }
    ~XzDecoder() override { lzma_end(&strm_); }
    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;

    std::size_t read(std::uint8_t* buf, std::size_t n) override
    {
        if (done_ || n == 0)
            return 0;
        if (!started_ && in_.at_end())
            throw_empty_input();
        started_ = true;
        for (;;) {
            auto in = in_.available();
            strm_.next_in = in.data();
            strm_.avail_in = in.size();
            strm_.next_out = buf;
            strm_.avail_out = n;
            lzma_ret ret = lzma_code(&strm_, in.empty() ? LZMA_FINISH : LZMA_RUN);
            remember(in.first(in.size() - strm_.avail_in));
            in_.consume(in.size() - strm_.avail_in);
            std::size_t produced = n - strm_.avail_out;
            if (ret == LZMA_STREAM_END) {
                done_ = true;
                return produced;
            }
            if (ret != LZMA_OK)
                throw_xz_error(ret);
            if (produced > 0)
                return produced;
        }
    }

private:
    [[noreturn]] void throw_xz_error(lzma_ret ret)
    {
        switch (ret) {
        case LZMA_MEMLIMIT_ERROR:
            throw_memory_limit(kFormat, memory_for_block_ending(recent_).value_or(lzma_memusage(&strm_)), limit_);
        case LZMA_MEM_ERROR:
            throw_out_of_memory(kFormat);
        case LZMA_BUF_ERROR:
            throw_truncated(kFormat);
        case LZMA_FORMAT_ERROR:
            throw_corrupt(kFormat, "xz 헤더가 아닙니다.", "liblzma: LZMA_FORMAT_ERROR");
        case LZMA_OPTIONS_ERROR:
            throw_corrupt(kFormat, "지원하지 않는 압축 설정입니다.", "liblzma: LZMA_OPTIONS_ERROR");
        case LZMA_DATA_ERROR:
            throw_corrupt(kFormat, "데이터가 올바르지 않거나 검사값(CRC/SHA-256)이 맞지 않습니다.",
                          "liblzma: LZMA_DATA_ERROR");
        default:
            throw_corrupt(kFormat, "데이터를 풀 수 없습니다.", "liblzma: error " + std::to_string(int(ret)));
        }
    }

    // Keeps the last bytes liblzma took, enough for a block header.
    void remember(std::span<const std::uint8_t> taken)
    {
        if (taken.size() >= kLongestBlockHeader) {
            recent_.assign(taken.end() - kLongestBlockHeader, taken.end());
            return;
        }
        recent_.insert(recent_.end(), taken.begin(), taken.end());
        if (recent_.size() > kLongestBlockHeader)
            recent_.erase(recent_.begin(), recent_.end() - kLongestBlockHeader);
    }

    InputBuffer in_;
    std::vector<std::uint8_t> recent_;
    std::uint64_t limit_;
    lzma_stream strm_ = LZMA_STREAM_INIT;
    bool started_ = false;
    bool done_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_xz_decoder(std::unique_ptr<ByteSource> source, const DecoderOptions& options)
{
    return std::make_unique<XzDecoder>(std::move(source), options);
}

}  // namespace zip_service::codec
