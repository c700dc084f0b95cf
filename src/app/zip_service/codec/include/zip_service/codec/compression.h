#pragma once

#include <string_view>

namespace zip_service::codec {

// The compressions of a whole stream, for decoders and encoders alike. Raw Deflate, which
// only a ZIP entry holds, has factories of its own.
enum class Compression { None, Gzip, Bzip2, Xz };

// How a listing names the compression ("gzip"; "none" for a plain stream).
constexpr std::string_view compression_name(Compression compression)
{
    switch (compression) {
    case Compression::Gzip:
        return "gzip";
    case Compression::Bzip2:
        return "bzip2";
    case Compression::Xz:
        return "xz";
    case Compression::None:
        break;
    }
    return "none";
}

}  // namespace zip_service::codec
