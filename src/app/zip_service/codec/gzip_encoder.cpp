#include "format_encoders.h"
#include "kept_objects.h"
#include "whole_deflate.h"
#include "zip_service/codec/little_endian.h"
#include "zip_service/codec/work_pool.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>

namespace zip_service::codec {

namespace {

constexpr std::uint8_t kOsUnix = 3;
constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kTrailerSize = 8;

// Input per gzip member. Members are compressed apart, one per core, and each starts without
// the 32 KiB of history before it; the larger a member, the less that costs. 4 MiB keeps a
// TAR of /usr/include within 0.1 % of one libdeflate stream (1 MiB: 0.4 %; 8 MiB gains only
// 0.05 % more), while the members in flight, with their output, stay near 30 MB on two cores
// (docs/performance.md has the figures).
constexpr std::size_t kMemberSize = 4 << 20;

// Members are compressed on at most this many workers, whatever the number of cores: each
// member in flight holds its 4 MiB of input and its output, and a worker per core took a TAR of
// 297 MB past 150 MB on eleven cores.
constexpr unsigned kMostWorkers = 3;

// XFL as zlib and GNU gzip set it: 2 for the slowest level, 4 for the fastest.
std::uint8_t extra_flags(int level)
{
    return level == 9 ? 2 : level == 1 ? 4 : 0;
}

struct Member {
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc = 0;
    std::size_t size = 0;
};

using Header = std::array<std::uint8_t, kHeaderSize>;

// One whole gzip member: the stream's header, the data as one Deflate stream, its CRC-32 and
// ISIZE. Its buffer goes back to the encoder for a later member once it is written.
// output is storage made on the caller's thread, large enough for any member: a buffer
// made on a worker would stay with that worker's allocator once freed.
Member compress_member(DeflateCompressors& compressors, const Header& header, std::span<const std::uint8_t> data,
                       std::vector<std::uint8_t> output)
{
    Member member;
    member.size = data.size();
    member.crc = crc32_of(data);
    member.bytes = std::move(output);
    member.bytes.assign(header.begin(), header.end());
    deflate_whole(compressors, data, member.bytes);
    std::uint8_t trailer[kTrailerSize];
    store_le32(trailer, member.crc);
    store_le32(trailer + 4, static_cast<std::uint32_t>(member.size));
    member.bytes.insert(member.bytes.end(), trailer, trailer + kTrailerSize);
    return member;
}

// A gzip file of independent members one after another (RFC 1952, 2.2), each compressed
// whole by libdeflate on a worker and written in order. Every member has the same header,
// as zlib writes one: MTIME the time the stream was started, no name, OS Unix.
class GzipEncoder final : public Encoder {
public:
    GzipEncoder(ByteSink& sink, const EncoderOptions& options)
        : sink_(sink),
          compressors_(options.level),
          // One member waiting beside one on each worker: members take equally long, so
          // more would only hold memory.
          jobs_(resolve_threads(options.threads, kMostWorkers), [this](Member member) { write_out(std::move(member)); },
                {resolve_threads(options.threads, kMostWorkers) + 1, 0})
    {
        header_[0] = 0x1f;
        header_[1] = 0x8b;
        header_[2] = 8;
        store_le32(header_.data() + 4, static_cast<std::uint32_t>(std::time(nullptr)));
        header_[8] = extra_flags(options.level);
        header_[9] = kOsUnix;
    }

    void write(const std::uint8_t* data, std::size_t n) override
    {
        while (n > 0) {
            if (input_.capacity() < kMemberSize)
                input_.reserve(kMemberSize);
            const std::size_t take = std::min(n, kMemberSize - input_.size());
            input_.insert(input_.end(), data, data + take);
            data += take;
            n -= take;
            if (input_.size() == kMemberSize)
                dispatch(false);
        }
    }

    EncodedSummary finish() override
    {
        if (finished_)
            return summary_;
        finished_ = true;
        // An empty stream is still one member; otherwise no member is empty.
        if (!input_.empty() || members_ == 0)
            dispatch(true);
        jobs_.drain();
        return summary_;
    }

private:
    void dispatch(bool last)
    {
        ++members_;
        summary_.uncompressed_size += input_.size();
        // A stream that fits one member is compressed on the caller's thread, starting none.
        std::vector<std::uint8_t> output = spare_.take();
        output.reserve(kHeaderSize + deflate_bound(kMemberSize) + kTrailerSize);
        jobs_.run([compressors = &compressors_, header = header_, data = std::exchange(input_, {}),
                   output = std::move(
                       output)]() mutable { return compress_member(*compressors, header, data, std::move(output)); },
                  last ? JobTurn::Last : JobTurn::MoreFollow);
    }

    void write_out(Member member)
    {
        sink_.write(member.bytes.data(), member.bytes.size());
        summary_.crc32 =
            static_cast<std::uint32_t>(crc32_combine(summary_.crc32, member.crc, static_cast<z_off_t>(member.size)));
        summary_.compressed_size += member.bytes.size();
        spare_.give_back(std::move(member.bytes));
    }

    ByteSink& sink_;
    Header header_ {};
    // The jobs use these, and end before they go.
    DeflateCompressors compressors_;
    std::vector<std::uint8_t> input_;
    // Output buffers of members written, for the next ones.
    KeptObjects<std::vector<std::uint8_t>> spare_;
    std::size_t members_ = 0;
    EncodedSummary summary_;
    bool finished_ = false;
    // Last, so destroyed first: an encoder dropped mid-stream lets the queued jobs finish
    // and joins the workers before the compressors they use go.
    OrderedJobs<Member> jobs_;
};

}  // namespace

std::unique_ptr<Encoder> make_gzip_encoder(ByteSink& sink, const EncoderOptions& options)
{
    return std::make_unique<GzipEncoder>(sink, options);
}

}  // namespace zip_service::codec
