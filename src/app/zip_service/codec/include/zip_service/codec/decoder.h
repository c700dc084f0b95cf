#pragma once

#include "zip_service/codec/byte_stream.h"
#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/compression.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Threads, errors across them and memory bounds: the note at the top of work_pool.h.

namespace zip_service::codec {

// Recognises a compressed stream by its first bytes; None when nothing matches.
// Six bytes are enough to tell every format apart.
Compression sniff_compression(const std::uint8_t* head, std::size_t n);

// Plain bytes out of a compressed stream. read() returns 0 only after every
// member or stream was decoded and its checks (CRC, sizes) matched and nothing
// but allowed padding followed; every fault throws CodecError instead.
class Decoder : public ByteSource { };

// The first blocks of a stream as one pass decoded them, and where decoding goes on
// after them. A TAR archive's member list decodes the stream once before extraction
// decodes it again; the second pass starts from what the first kept. Only the
// block-parallel bzip2 decoder keeps and resumes (its blocks stand alone, so the
// stream can be taken up again at any block); the others ignore it. What it holds
// beside the data is that decoder's own.
class DecodedHead {
public:
    // budget: the decoded bytes that may be kept; a block that does not fit, and every
    // block after it, is not kept.
    explicit DecodedHead(std::size_t budget);
    ~DecodedHead();
    DecodedHead(const DecodedHead&) = delete;
    DecodedHead& operator=(const DecodedHead&) = delete;

    // The decoded bytes kept, from the start of the stream.
    std::span<const std::uint8_t> data() const;

    struct State;
    State& state() { return *state_; }
    const State& state() const { return *state_; }

private:
    std::unique_ptr<State> state_;
};

struct DecoderOptions {
    // Worker threads for cores that decode in parallel; 0 = one per core.
    unsigned threads = 0;
    // An xz header that asks for more than this is refused rather than obeyed.
    std::uint64_t memory_limit = LZMA_MEMORY_LIMIT;
    // A first pass fills record; a second pass over the same file hands it back as
    // replay, verified data that it serves before it reads on from the resume point.
    DecodedHead* record = nullptr;
    std::shared_ptr<const DecodedHead> replay {};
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
// last byte, and match expected when given; it never gives more than one byte past
// the expected size before it fails.
std::unique_ptr<Decoder> make_deflate_decoder(std::unique_ptr<ByteSource> source,
                                              std::optional<ExpectedData> expected = {});

// A ZIP entry's data by its method (zip_method.h): stored, Deflate, bzip2 or LZMA. The
// source holds exactly the entry's compressed bytes. The data is checked against expected
// at its end, and a byte past the expected size is already an error, so a lying size never
// makes more output than it says. nullptr for any other method.
std::unique_ptr<Decoder> make_zip_entry_decoder(std::uint16_t method, std::unique_ptr<ByteSource> source,
                                                ExpectedData expected);
bool zip_method_supported(std::uint16_t method);
// The one check of an entry's end, for every method: size first, then CRC.
void check_zip_entry_end(std::uint32_t crc, std::uint64_t size, const ExpectedData& expected);

// "isa-l" or "zlib": the Deflate core this build decodes with.
const char* inflate_core_name();

}  // namespace zip_service::codec
