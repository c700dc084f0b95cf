#include "deflate_join.h"

#include "kept_objects.h"
#include "zip_service/codec/codec_error.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <memory>

namespace zip_service::codec {

namespace {

// What the walk inflates into before comparing; a buffer of its own keeps a walker's memory
// apart from the size of the pieces it walks.
constexpr std::size_t kWalkBuffer = 128 * 1024;

// inflate's data_type after a return: the bits left unused in the last byte taken, whether the
// block being read is the stream's last, and whether the return came at the end of a block.
constexpr int kUnusedBits = 7;
constexpr int kLastBlock = 64;
constexpr int kBlockEnd = 128;

// An empty stored block after the three header bits that the unused bits of the last byte
// already hold as zeros: it is what takes the stream to a byte boundary, as a sync flush does.
constexpr std::uint8_t kStoredBlockLengths[] = {0x00, 0x00, 0xff, 0xff};

struct Walker {
    z_stream stream {};
    std::vector<std::uint8_t> buffer;

    Walker() : buffer(kWalkBuffer)
    {
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            throw CodecError(CodecFault::Failed, "압축을 시작하지 못했습니다. 메모리가 부족할 수 있습니다.");
    }
    ~Walker() { inflateEnd(&stream); }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;
};

[[noreturn]] void throw_not_data(const char* detail)
{
    throw CodecError(CodecFault::Failed, "데이터를 압축하지 못했습니다.", detail);
}

// Where a block's final mark lies: one bit of one byte.
struct HeaderBit {
    std::size_t byte = 0;
    std::uint8_t mask = 1;
};

}  // namespace

struct DeflateWalkers::Pool {
    // Streams not in use, each reset; z_stream may not move once initialised.
    KeptObjects<std::unique_ptr<Walker>> kept;
};

DeflateWalkers::DeflateWalkers() : pool_(std::make_unique<Pool>()) { }

DeflateWalkers::~DeflateWalkers() = default;

// One walker for one stream: a kept one or a new one, given back reset when the walk reached
// the stream's end, and ended otherwise.
class WalkerLease {
public:
    explicit WalkerLease(DeflateWalkers& walkers) : pool_(*walkers.pool_), walker_(pool_.kept.take())
    {
        if (!walker_)
            walker_ = std::make_unique<Walker>();
    }

    ~WalkerLease()
    {
        if (healthy_ && inflateReset(&walker_->stream) == Z_OK)
            pool_.kept.give_back(std::move(walker_));
    }

    WalkerLease(const WalkerLease&) = delete;
    WalkerLease& operator=(const WalkerLease&) = delete;

    Walker& walker() { return *walker_; }
    void done() { healthy_ = true; }

private:
    DeflateWalkers::Pool& pool_;
    std::unique_ptr<Walker> walker_;
    bool healthy_ = false;
};

void make_joinable(DeflateWalkers& walkers, std::vector<std::uint8_t>& stream, std::span<const std::uint8_t> data)
{
    if (stream.size() > std::numeric_limits<uInt>::max())
        throw_not_data("deflate join: piece too large");
    WalkerLease lease(walkers);
    Walker& walker = lease.walker();
    z_stream& strm = walker.stream;
    strm.next_in = stream.data();
    strm.avail_in = static_cast<uInt>(stream.size());

    HeaderBit header;  // of the block being read: the first starts the stream
    HeaderBit final_header;
    int unused_at_end = -1;
    std::size_t compared = 0;
    bool stalled = false;
    for (;;) {
        strm.next_out = walker.buffer.data();
        strm.avail_out = static_cast<uInt>(walker.buffer.size());
        const int ret = inflate(&strm, Z_BLOCK);
        const std::size_t produced = walker.buffer.size() - strm.avail_out;
        if (produced > data.size() - compared ||
            (produced > 0 && std::memcmp(walker.buffer.data(), data.data() + compared, produced) != 0))
            throw_not_data("deflate join: the stream does not give back its input");
        compared += produced;
        if (ret == Z_STREAM_END)
            break;
        // No progress is allowed once, where a call only finds the end of a block whose last
        // code the call before had already taken in; twice, the stream has ended early.
        if (ret == Z_BUF_ERROR && !stalled) {
            stalled = true;
        } else if (ret != Z_OK) {
            throw_not_data(strm.msg ? strm.msg : "deflate join: the stream ends early");
        } else {
            stalled = false;
        }
        if (strm.data_type & kBlockEnd) {
            const int unused = strm.data_type & kUnusedBits;
            const auto taken = static_cast<std::size_t>(strm.next_in - stream.data());
            if (strm.data_type & kLastBlock) {
                final_header = header;
                unused_at_end = unused;
            } else {
                // The next header starts at the first unused bit, or the next byte when none is.
                header =
                    unused ? HeaderBit {taken - 1, static_cast<std::uint8_t>(0x100 >> unused)} : HeaderBit {taken, 1};
            }
        }
    }
    if (compared != data.size() || strm.avail_in != 0 || unused_at_end < 0)
        throw_not_data("deflate join: the stream is not its input's alone");
    lease.done();

    stream[final_header.byte] &= static_cast<std::uint8_t>(~final_header.mask);
    if (unused_at_end == 0)
        return;
    // The unused bits are libdeflate's padding, zero already; cleared anyway, since they now
    // carry the stored block's header.
    stream.back() &= static_cast<std::uint8_t>((0x100 >> unused_at_end) - 1);
    if (unused_at_end < 3)
        stream.push_back(0);  // the header's last bits, and the padding after them
    stream.insert(stream.end(), std::begin(kStoredBlockLengths), std::end(kStoredBlockLengths));
}

}  // namespace zip_service::codec
