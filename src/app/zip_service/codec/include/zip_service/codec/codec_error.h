#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zip_service::codec {

// What went wrong, for callers that decide by it (the TAR layer accepts trailing data
// after a complete archive, a memory refusal is not "not this format") and for tests.
enum class CodecFault {
    Damaged,  // the data breaks its format's rules or fails a check
    Truncated,  // the data ends before its stream does
    TrailingData,  // a complete, verified stream is followed by bytes that are no stream
    MemoryLimit,  // the stream asks for more memory than decoding may take
    Io,  // reading or writing the underlying file failed
    Failed,  // a library refused an operation (bad settings, out of memory)
};

// The one error of the codec layer. what() is a finished Korean sentence a user
// can read; when a library said something of its own, its text follows after a
// line break so a bug report carries both.
class CodecError : public std::runtime_error {
public:
    CodecError(CodecFault fault, std::string_view message, std::string_view detail = {});
    CodecFault fault() const { return fault_; }

private:
    CodecFault fault_;
};

// Messages shared by every format, so the same fault reads the same everywhere.
[[noreturn]] void throw_truncated(std::string_view format);
[[noreturn]] void throw_corrupt(std::string_view format, std::string_view why, std::string_view detail = {});
[[noreturn]] void throw_trailing_garbage(std::string_view format);
[[noreturn]] void throw_empty_input();
[[noreturn]] void throw_out_of_memory(std::string_view format);
// A dictionary (or other working memory) that a stream asks for beyond the limit.
[[noreturn]] void throw_memory_limit(std::string_view format, std::uint64_t needed, std::uint64_t limit);

// The largest dictionary a stream may ask for: 256 MiB, four times what the strongest
// presets of xz (-9) and 7-Zip (Ultra) use, so that every archive made with a standard
// setting opens; beyond it a few kilobytes of archive could claim gigabytes of memory.
inline constexpr std::uint64_t DICTIONARY_LIMIT = std::uint64_t {256} << 20;
// What liblzma may use for one stream: the dictionary and its own few hundred kilobytes.
inline constexpr std::uint64_t LZMA_MEMORY_LIMIT = DICTIONARY_LIMIT + (std::uint64_t {1} << 20);

}  // namespace zip_service::codec
