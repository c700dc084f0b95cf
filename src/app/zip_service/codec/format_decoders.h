/*
 * Declares the decoder factories by format, each taking over its source; only parallel bzip2 and
 * xz accept DecoderOptions, so the other two have no settings.
 */
#pragma once

#include "zip_service/codec/decoder.h"

#include <memory>

namespace zip_service::codec {

std::unique_ptr<Decoder> make_gzip_decoder(std::unique_ptr<ByteSource> source);
std::unique_ptr<Decoder> make_bzip2_decoder(std::unique_ptr<ByteSource> source);
std::unique_ptr<Decoder> make_parallel_bzip2_decoder(std::unique_ptr<ByteSource> source, const DecoderOptions& options);
std::unique_ptr<Decoder> make_xz_decoder(std::unique_ptr<ByteSource> source, const DecoderOptions& options);

}  // namespace zip_service::codec
