#pragma once

// The ZIP compression methods by their number in the records, with the names listings give
// them: the codec decodes the first four, the writer writes Deflate, and a listing names the
// others it meets.

#include <cstdint>
#include <string>

namespace zip_service::codec {

enum class ZipMethod : std::uint16_t {
    Stored = 0,
    Deflate = 8,
    Deflate64 = 9,
    Bzip2 = 12,
    Lzma = 14,
};

constexpr std::uint16_t method_number(ZipMethod method)
{
    return static_cast<std::uint16_t>(method);
}

// "Stored", "Deflate", "Deflate64", "BZip2", "LZMA", or "Method N" for any other number.
inline std::string zip_method_name(std::uint16_t number)
{
    switch (static_cast<ZipMethod>(number)) {
    case ZipMethod::Stored:
        return "Stored";
    case ZipMethod::Deflate:
        return "Deflate";
    case ZipMethod::Deflate64:
        return "Deflate64";
    case ZipMethod::Bzip2:
        return "BZip2";
    case ZipMethod::Lzma:
        return "LZMA";
    }
    return "Method " + std::to_string(number);
}

}  // namespace zip_service::codec
