#include "bzip2_bits.h"

namespace zip_service::codec::bzip2_bits {

std::uint64_t peek(const std::uint8_t* data, std::size_t size, std::uint64_t bit, unsigned count)
{
    std::size_t byte = static_cast<std::size_t>(bit / 8);
    unsigned skip = static_cast<unsigned>(bit % 8);
    std::uint64_t value = 0;
    for (unsigned i = 0; i < 8; ++i)
        value = value << 8 | (byte + i < size ? data[byte + i] : 0);
    return (value << skip) >> (64 - count);
}

void BitWriter::put(std::uint64_t value, unsigned count)
{
    // acc_ keeps fewer than 8 bits between calls, so 56 fit at once.
    while (count > 0) {
        unsigned take = count > 32 ? 32 : count;
        count -= take;
        acc_ = acc_ << take | ((value >> count) & ((std::uint64_t {1} << take) - 1));
        acc_bits_ += take;
        while (acc_bits_ >= 8) {
            acc_bits_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(acc_ >> acc_bits_));
        }
        acc_ &= (std::uint64_t {1} << acc_bits_) - 1;
    }
    drain(false);
}

void BitWriter::put_bits(const std::uint8_t* data, std::uint64_t first, std::uint64_t count)
{
    std::size_t byte = static_cast<std::size_t>(first / 8);
    unsigned skip = static_cast<unsigned>(first % 8);
    // Whole source bytes, realigned; with skip > 0 the eight bits span two
    // source bytes, both inside the range. Each goes out with the fewer than 8
    // bits already waiting in acc_ before it, so a whole block costs a byte loop.
    const std::size_t whole = static_cast<std::size_t>(count / 8);
    const std::size_t at = out_.size();
    out_.resize(at + whole);
    std::uint8_t* out = out_.data() + at;
    std::uint64_t acc = acc_;
    const unsigned waiting = acc_bits_;
    for (std::size_t i = 0; i < whole; ++i, ++byte) {
        unsigned v = static_cast<unsigned>(data[byte]) << 8;
        if (skip)
            v |= data[byte + 1];
        acc = acc << 8 | ((v >> (8 - skip)) & 0xff);
        out[i] = static_cast<std::uint8_t>(acc >> waiting);
        acc &= (std::uint64_t {1} << waiting) - 1;
    }
    acc_ = acc;
    count -= std::uint64_t {whole} * 8;
    drain(false);
    if (count > 0) {
        std::size_t needed = static_cast<std::size_t>((skip + count + 7) / 8);
        put(peek(data, byte + needed, std::uint64_t {byte} * 8 + skip, static_cast<unsigned>(count)),
            static_cast<unsigned>(count));
    }
}

void BitWriter::flush()
{
    if (acc_bits_ > 0)
        put(0, 8 - acc_bits_);
    drain(true);
}

void BitWriter::put_stream_header(int level)
{
    put(0x425a68, 24);  // "BZh"
    put('0' + static_cast<unsigned>(level), 8);
}

void BitWriter::put_stream_end(std::uint32_t stream_crc)
{
    put(END_MAGIC, 48);
    put(stream_crc, 32);
    flush();
}

void BitWriter::drain(bool all)
{
    if (out_.empty() || (!all && out_.size() < 65536))
        return;
    sink_.write(out_.data(), out_.size());
    written_ += out_.size();
    out_.clear();
}

}  // namespace zip_service::codec::bzip2_bits
