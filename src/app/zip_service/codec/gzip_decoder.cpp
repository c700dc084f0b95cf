/*
 * Decodes one or more gzip members into a single run of plain bytes. Each read() drives a state
 * machine: parse a header, inflate the body through inflate_step, check the trailer, then see
 * whether another member follows. All members share one input buffer and one inflater core, so
 * each header resets the core and the size count before its body starts.
 */
#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/little_endian.h"
#include "format_decoders.h"
#include "input_buffer.h"
#include "raw_inflater.h"

#include <zlib.h>

namespace zip_service::codec {

namespace {

constexpr const char* kFormat = "gzip";
constexpr std::uint8_t kMagic[] = {0x1f, 0x8b};
constexpr std::uint8_t kMethodDeflate = 8;
constexpr std::uint8_t kFlagHcrc = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;
constexpr std::uint8_t kFlagsReserved = 0xe0;
constexpr std::size_t kFixedHeader = 10;
constexpr std::size_t kTrailer = 8;

class GzipDecoder : public Decoder {
public:
    explicit GzipDecoder(std::unique_ptr<ByteSource> source) : in_(std::move(source)), core_(make_raw_inflater(kFormat))
    {
    }

    std::size_t read(std::uint8_t* buf, std::size_t n) override
    {
        // Without room for output a step may neither consume nor produce, which inflate_step
        // reports as corrupt data.
        if (n == 0)
            return 0;
        for (;;) {
            if (state_ == State::Ended)
                state_ = next_stream_follows(in_, kMagic, kFormat) ? State::Header : State::Done;
            if (state_ == State::Done)
                return 0;
            if (state_ == State::Header) {
                read_header();
                state_ = State::Body;
            }
            // A step can consume input yet produce nothing, and an empty member finishes with no
            // bytes. Returning 0 then would signal the end of the stream, so the loop goes on.
            std::size_t produced = inflate_some(buf, n);
            if (produced > 0)
                return produced;
        }
    }

private:
    // Ended: a member was checked; what follows it is looked at on the next call, so that the
    // member's last bytes are handed out even when no valid stream follows.
    enum class State { Header, Body, Ended, Done };

    std::size_t inflate_some(std::uint8_t* buf, std::size_t n)
    {
        RawInflater::Step step = inflate_step(*core_, in_, buf, n, kFormat);
        member_size_ += step.produced;
        if (step.finished) {
            // Runs before the member's last bytes are returned, so a failed check throws instead
            // of handing them out. inflate_step has already put back what the core read too far,
            // so the trailer is next in the buffer.
            check_trailer();
            state_ = State::Ended;
        }
        return step.produced;
    }

    void read_header()
    {
        if (members_ == 0 && in_.at_end())
            throw_empty_input();
        if (!in_.ensure(kFixedHeader))
            throw_truncated(kFormat);
        const std::uint8_t* h = in_.available().data();
        if (h[0] != kMagic[0] || h[1] != kMagic[1])
            throw_corrupt(kFormat, "gzip 헤더가 아닙니다.");
        if (h[2] != kMethodDeflate)
            throw_corrupt(kFormat, "지원하지 않는 압축 방식입니다.");
        std::uint8_t flags = h[3];
        if (flags & kFlagsReserved)
            throw_corrupt(kFormat, "헤더에 알 수 없는 플래그가 있습니다.");
        // The header CRC covers everything before its own field: it starts with the fixed part
        // here, and header_byte() extends it over the optional fields.
        header_crc_ = crc32_z(0, h, kFixedHeader);
        in_.consume(kFixedHeader);

        if (flags & kFlagExtra) {
            // Low byte first: 0x04 then 0x01 gives 4 + 256 = 260 bytes to skip.
            unsigned length = header_byte();
            length |= unsigned {header_byte()} << 8;
            for (unsigned i = 0; i < length; ++i)
                header_byte();
        }
        if (flags & kFlagName)
            while (header_byte() != 0) { }
        if (flags & kFlagComment)
            while (header_byte() != 0) { }
        if (flags & kFlagHcrc) {
            // Taken past header_byte(), since the stored value is not part of what it covers; it
            // holds only the low 16 bits of the CRC-32.
            unsigned stored = in_.take_byte(kFormat);
            stored |= unsigned {in_.take_byte(kFormat)} << 8;
            if (stored != (header_crc_ & 0xffff))
                throw_corrupt(kFormat, "헤더 CRC가 맞지 않습니다.");
        }
        core_->reset();
        member_size_ = 0;
        ++members_;
    }

    std::uint8_t header_byte()
    {
        std::uint8_t b = in_.take_byte(kFormat);
        header_crc_ = crc32_z(header_crc_, &b, 1);
        return b;
    }

    void check_trailer()
    {
        if (!in_.ensure(kTrailer))
            throw_truncated(kFormat);
        const std::uint8_t* t = in_.available().data();
        if (read_le32(t) != core_->crc())
            throw_corrupt(kFormat, "CRC가 맞지 않습니다.");
        // ISIZE is the size modulo 2^32, hence the cast: a 5 GiB member records 1 GiB.
        if (read_le32(t + 4) != static_cast<std::uint32_t>(member_size_))
            throw_corrupt(kFormat, "풀린 크기(ISIZE)가 기록된 값과 다릅니다.");
        in_.consume(kTrailer);
    }

    InputBuffer in_;
    std::unique_ptr<RawInflater> core_;
    State state_ = State::Header;
    std::uint64_t member_size_ = 0;
    std::uint64_t members_ = 0;
    uLong header_crc_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> make_gzip_decoder(std::unique_ptr<ByteSource> source)
{
    return std::make_unique<GzipDecoder>(std::move(source));
}

}  // namespace zip_service::codec
