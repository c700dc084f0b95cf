/*
 * Turns decoding failures into one exception type that carries a fault code for callers to branch
 * on and a Korean message for people. Each throw helper fixes the code and wording, so decoders
 * pass just the format name and whatever figures or reason vary.
 */
#include "zip_service/codec/codec_error.h"

namespace zip_service::codec {

namespace {

std::string join(std::string_view message, std::string_view detail)
{
    // Detail goes on a second line; when it is empty no newline is added, so the message stays a
    // single line.
    std::string text(message);
    if (!detail.empty()) {
        text += '\n';
        text += detail;
    }
    return text;
}

}  // namespace

CodecError::CodecError(CodecFault fault, std::string_view message, std::string_view detail)
    : std::runtime_error(join(message, detail)), fault_(fault)
{
}

namespace {

std::string mebibytes(std::uint64_t bytes)
{
    // Rounds up: 1 byte gives 1 MiB, 1048576 still 1, 1048577 gives 2. A need just over a
    // whole-MiB limit therefore never prints as equal to it.
    return std::to_string((bytes + (std::uint64_t {1} << 20) - 1) >> 20) + " MiB";
}

}  // namespace

void throw_memory_limit(std::string_view format, std::uint64_t needed, std::uint64_t limit)
{
    throw CodecError(CodecFault::MemoryLimit,
                     std::string(format) + " 데이터를 풀려면 메모리가 " + mebibytes(needed) +
                         " 필요한데, 허용된 한도 " + mebibytes(limit) + "를 넘어 풀지 않습니다.");
}

void throw_truncated(std::string_view format)
{
    throw CodecError(CodecFault::Truncated,
                     std::string(format) + " 압축 데이터가 중간에 끝났습니다. 파일이 잘렸을 수 있습니다.");
}

void throw_corrupt(std::string_view format, std::string_view why, std::string_view detail)
{
    throw CodecError(CodecFault::Damaged, std::string(format) + " 스트림이 손상되었습니다: " + std::string(why),
                     detail);
}

void throw_trailing_garbage(std::string_view format)
{
    throw CodecError(CodecFault::TrailingData,
                     std::string(format) +
                         " 스트림 끝 뒤에 압축 데이터가 아닌 내용이 있습니다. 파일이 손상되었을 수 있습니다.");
}

void throw_empty_input()
{
    // Shares its code with input cut off midway, so only the text tells the two apart.
    throw CodecError(CodecFault::Truncated, "압축 데이터가 비어 있습니다.");
}

void throw_out_of_memory(std::string_view format)
{
    // Failed, not MemoryLimit: the allocation itself did not succeed, whereas MemoryLimit reports
    // a refusal because of the permitted maximum.
    throw CodecError(CodecFault::Failed,
                     std::string(format) + " 데이터를 푸는 데 필요한 메모리를 확보하지 못했습니다.");
}

}  // namespace zip_service::codec
