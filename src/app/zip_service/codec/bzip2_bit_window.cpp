#include "bzip2_bit_window.h"

#include "bzip2_bits.h"
#include "zip_service/codec/codec_error.h"

#include <algorithm>
#include <cstring>

namespace zip_service::codec {

namespace {

constexpr std::size_t kReadSize = 256 << 10;

}  // namespace

bool Bzip2BitWindow::have_bits(std::uint64_t end_bit)
{
    const std::uint64_t need = (end_bit + 7) / 8;
    while (base_ + filled_ < need) {
        if (source_done_)
            return false;
        // Grown by one read's size when less than half of that is free: drop_before() keeps
        // the window to the blocks in flight, and doubling would leave it at twice its
        // busiest size. A source that gives a few bytes at a time fills the room first
        // rather than moving the whole window for each of them.
        if (window_.size() - filled_ < kReadSize / 2) {
            window_.reserve(filled_ + kReadSize);
            window_.resize(filled_ + kReadSize);
        }
        const std::size_t got = source_.read(window_.data() + filled_, window_.size() - filled_);
        filled_ += got;
        source_done_ = got == 0;
    }
    return true;
}

std::uint64_t Bzip2BitWindow::peek_bits(std::uint64_t bit, unsigned count) const
{
    return bzip2_bits::peek(window_.data(), filled_, bit - base_ * 8, count);
}

Bzip2Segment Bzip2BitWindow::segment(std::uint64_t start, std::uint64_t end) const
{
    Bzip2Segment s;
    const std::uint64_t first = start / 8, last = (end + 7) / 8;
    const auto from = window_.begin() + static_cast<std::ptrdiff_t>(first - base_);
    s.bytes.assign(from, from + static_cast<std::ptrdiff_t>(last - first));
    s.skip = static_cast<unsigned>(start % 8);
    s.count = end - start;
    return s;
}

void Bzip2BitWindow::skip(std::uint64_t bytes)
{
    window_.resize(kReadSize);
    for (std::uint64_t skipped = 0; skipped < bytes;) {
        const std::size_t got =
            source_.read(window_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, bytes - skipped)));
        if (got == 0)
            throw_truncated("bzip2");
        skipped += got;
    }
    base_ = bytes;
}

void Bzip2BitWindow::drop_before(std::uint64_t keep)
{
    if (keep - base_ < kReadSize)
        return;
    const std::size_t drop = static_cast<std::size_t>(keep - base_);
    std::memmove(window_.data(), window_.data() + drop, filled_ - drop);
    filled_ -= drop;
    base_ = keep;
}

}  // namespace zip_service::codec
