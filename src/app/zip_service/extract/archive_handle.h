#pragma once

// libarchive's own text for a failure, as the error the user sees.

#include "zip_service/errors.h"

#include <QString>

#include <archive.h>

namespace zip_service {

// The reader's own text for its last error.
inline QString archive_error_text(struct archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("압축 파일을 읽는 중 오류가 발생했습니다.");
}

[[noreturn]] inline void throw_archive_error(struct archive* handle)
{
    throw ArchiveLibraryError(archive_error_text(handle));
}

}  // namespace zip_service
