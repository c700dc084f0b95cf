#pragma once

// The codec library throws CodecError with a finished text and knows nothing of the
// service's error kinds; where the service calls it, the text goes on as the archive
// library's error, unchanged.

#include "zip_service/codec/codec_error.h"
#include "zip_service/errors.h"

#include <QString>

#include <exception>

namespace zip_service {

template <typename Step> decltype(auto) with_codec_errors(Step&& step)
{
    try {
        return step();
    } catch (const codec::CodecError& error) {
        throw ArchiveLibraryError(QString::fromUtf8(error.what()));
    }
}

// Rethrows an error kept from another thread, a CodecError as the service's.
[[noreturn]] inline void rethrow_with_codec_errors(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const codec::CodecError& codec_error) {
        throw ArchiveLibraryError(QString::fromUtf8(codec_error.what()));
    }
}

}  // namespace zip_service
