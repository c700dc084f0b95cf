#include "deflate_block.h"

#include "kept_objects.h"
#include "zip_service/codec/codec_error.h"

#include <zlib.h>

#include <memory>

namespace zip_service::codec {

namespace {

struct EndStream {
    void operator()(z_stream* stream) const
    {
        deflateEnd(stream);
        delete stream;
    }
};

}  // namespace

struct DeflateStreams::Pool {
    int level;
    // Streams not in use, each reset; z_stream may not move once initialised.
    KeptObjects<std::unique_ptr<z_stream, EndStream>> kept;
};

// Braces, not make_unique: clang 14, which builds the fuzzers, does not take parentheses for an aggregate.
DeflateStreams::DeflateStreams(int level) : pool_(new Pool {checked_deflate_level(level), {}}) { }

DeflateStreams::~DeflateStreams() = default;

// One stream for one compression: a kept one or a new one, given back reset when the
// compression succeeded and ended otherwise.
class DeflateLease {
public:
    explicit DeflateLease(DeflateStreams& streams) : pool_(*streams.pool_), stream_(pool_.kept.take())
    {
        if (stream_)
            return;
        stream_.reset(new z_stream {});
        if (deflateInit2(stream_.get(), pool_.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw CodecError(CodecFault::Failed, "압축을 시작하지 못했습니다. 메모리가 부족할 수 있습니다.");
    }

    ~DeflateLease()
    {
        if (healthy_ && deflateReset(stream_.get()) == Z_OK)
            pool_.kept.give_back(std::move(stream_));
    }

    DeflateLease(const DeflateLease&) = delete;
    DeflateLease& operator=(const DeflateLease&) = delete;

    z_stream& stream() { return *stream_; }
    void fail() { healthy_ = false; }

private:
    DeflateStreams::Pool& pool_;
    std::unique_ptr<z_stream, EndStream> stream_;
    bool healthy_ = true;
};

DeflatedBlock deflate_block(DeflateStreams& streams, std::span<const std::uint8_t> dictionary,
                            std::span<const std::uint8_t> data, bool last)
{
    DeflateLease lease(streams);
    z_stream& strm = lease.stream();
    // Lets matches reach back into the dictionary, so whoever inflates the block must have those
    // same bytes just before it. It has to be set before the first deflate call.
    if (!dictionary.empty())
        deflateSetDictionary(&strm, dictionary.data(), static_cast<uInt>(dictionary.size()));
    DeflatedBlock block;
    block.size = data.size();
    block.crc = static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
    block.out.resize(deflateBound(&strm, static_cast<uLong>(data.size())) + 16);
    strm.next_in = const_cast<Bytef*>(data.data());
    strm.avail_in = static_cast<uInt>(data.size());
    // A sync flush ends on a byte boundary without marking the final block, so outputs can be
    // joined end to end; only the one made with last closes the deflate stream.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t used = 0;
    for (;;) {
        strm.next_out = block.out.data() + used;
        strm.avail_out = static_cast<uInt>(block.out.size() - used);
        const int ret = deflate(&strm, flush);
        // Counted from the start of the buffer, so the next round continues where this one
        // stopped, even after a resize.
        used = block.out.size() - strm.avail_out;
        // Z_BUF_ERROR isn't a failure here: under Z_FINISH it means the output ran out, and the
        // loop goes on with a larger buffer.
        if (ret == Z_STREAM_ERROR) {
            lease.fail();
            throw CodecError(CodecFault::Failed, "데이터를 압축하지 못했습니다.", "zlib: deflate failed");
        }
        // A sync flush is complete once it leaves output room unused.
        if (last ? ret == Z_STREAM_END : strm.avail_out > 0)
            break;
        block.out.resize(block.out.size() * 2);
    }
    block.out.resize(used);
    return block;
}

}  // namespace zip_service::codec
