#pragma once

// The one place that runs libdeflate: whole buffers, each compressed as one raw Deflate
// stream by a compressor taken from a DeflateCompressors. Small ZIP entries, the members of
// a gzip stream and the pieces of a large ZIP entry (deflate_join.h) go through here.

#include "zip_service/codec/encoder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zip_service::codec {

// Appends data, compressed as one raw Deflate stream, to out; returns its size.
std::size_t deflate_whole(DeflateCompressors& compressors, std::span<const std::uint8_t> data,
                          std::vector<std::uint8_t>& out);

// The most that deflate_whole appends for size bytes of input, at any level.
std::size_t deflate_bound(std::size_t size);

// CRC-32 of data, continuing from crc (0 to start).
std::uint32_t crc32_of(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

}  // namespace zip_service::codec
