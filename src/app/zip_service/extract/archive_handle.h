#pragma once

#include "zip_service/errors.h"

#include <QString>

#include <archive.h>

#include <memory>

namespace zip_service {

struct ArchiveReadFree {
    void operator()(struct archive* handle) const { archive_read_free(handle); }
};

// A libarchive reader, freed (and so closed) on every path.
using ArchiveReader = std::unique_ptr<struct archive, ArchiveReadFree>;

inline ArchiveReader new_archive_reader()
{
    ArchiveReader reader(archive_read_new());
    if (!reader)
        throw ArchiveLibraryError(QStringLiteral("압축 파일 읽기를 시작할 수 없습니다."));
    return reader;
}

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

// Large reads: fewer system calls per archive.
constexpr size_t kArchiveReadBlock = 1 << 20;

}  // namespace zip_service
