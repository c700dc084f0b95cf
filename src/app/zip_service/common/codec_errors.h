#pragma once

// The codec library throws CodecError with a finished text and knows nothing of the
// service's error kinds; where the service calls it, the text goes on as the archive
// library's error, unchanged. A failure in one entry's data (a CRC or size that does not
// match, data cut short) names the entry on a line of its own, as every refusal does.

#include "zip_service/codec/codec_error.h"
#include "zip_service/errors.h"

#include <QString>

#include <exception>

namespace zip_service {

inline ArchiveLibraryError codec_failure(const codec::CodecError& error, const QString& entry_name)
{
    QString text = QString::fromUtf8(error.what());
    if (!entry_name.isEmpty())
        text += QStringLiteral("\n항목: ") + entry_name;
    return ArchiveLibraryError(text);
}

template <typename Step> decltype(auto) with_codec_errors(Step&& step, const QString& entry_name = {})
{
    try {
        return step();
    } catch (const codec::CodecError& error) {
        throw codec_failure(error, entry_name);
    }
}

// Rethrows an error kept from another thread, a CodecError as the service's.
[[noreturn]] inline void rethrow_with_codec_errors(std::exception_ptr error, const QString& entry_name = {})
{
    try {
        std::rethrow_exception(error);
    } catch (const codec::CodecError& codec_error) {
        throw codec_failure(codec_error, entry_name);
    }
}

}  // namespace zip_service
