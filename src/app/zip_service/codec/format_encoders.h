/*
 * Declares the gzip and bzip2 factories that make_encoder dispatches to, both taking the caller's
 * sink by reference.
 */
#pragma once

#include "zip_service/codec/encoder.h"

#include <memory>

namespace zip_service::codec {

std::unique_ptr<Encoder> make_gzip_encoder(ByteSink& sink, const EncoderOptions& options);
std::unique_ptr<Encoder> make_bzip2_encoder(ByteSink& sink, const EncoderOptions& options);

}  // namespace zip_service::codec
