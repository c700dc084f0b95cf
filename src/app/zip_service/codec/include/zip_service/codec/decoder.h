#pragma once

#include "zip_service/codec/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace zip_service::codec {

enum class Compression { None, Gzip, Bzip2, Xz };

// Recognises a compressed stream by its first bytes; None when nothing matches.
// Six bytes are enough to tell every format apart.
Compression sniff_compression(const std::uint8_t* head, std::size_t n);

// Plain bytes out of a compressed stream. read() returns 0 only after every
// member or stream was decoded and its checks (CRC, sizes) matched and nothing
// but allowed padding followed; every fault throws CodecError instead.
class Decoder : public ByteSource { };

struct DecoderOptions {
    // Worker threads for cores that decode in parallel; 0 = one per core.
    unsigned threads = 0;
    // An xz header that asks for more than this is refused rather than obeyed.
    std::uint64_t memory_limit = std::uint64_t {256} << 20;
    // Above this the xz core decodes on one thread instead of several.
    std::uint64_t threading_memory_limit = std::uint64_t {128} << 20;
};

std::unique_ptr<Decoder> make_decoder(Compression compression, std::unique_ptr<ByteSource> source,
                                      const DecoderOptions& options = {});

// What a ZIP entry's directory says its data comes to.
struct ExpectedData {
    std::uint32_t crc32 = 0;
    std::uint64_t size = 0;
};

// Raw Deflate as a ZIP entry stores it, on the same core as gzip. The source
// holds exactly the entry's compressed bytes: the stream must end with its
// last byte, and match expected when given.
std::unique_ptr<Decoder> make_deflate_decoder(std::unique_ptr<ByteSource> source,
                                              std::optional<ExpectedData> expected = {});

// "isa-l" or "zlib": the Deflate core this build decodes with.
const char* inflate_core_name();

}  // namespace zip_service::codec
