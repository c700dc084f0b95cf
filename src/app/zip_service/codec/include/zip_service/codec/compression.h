#pragma once

namespace zip_service::codec {

// The compressions of a whole stream, for decoders and encoders alike. Raw Deflate, which
// only a ZIP entry holds, has factories of its own.
enum class Compression { None, Gzip, Bzip2, Xz };

}  // namespace zip_service::codec
