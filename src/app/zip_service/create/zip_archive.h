#pragma once

// One ZIP archive being written into the part file through minizip, which sets every
// header field per entry and takes pre-compressed (raw) data. Closed on every path.

#include <QString>

#include "common/minizip_file.h"

#include <minizip/zip.h>

#include <cstdint>
#include <cstdio>

namespace zip_service {

// Version 4.5 (the ZIP64 version), made on Windows (0) or on Unix (3), in every header.
constexpr std::uint16_t ZIP_VERSION_MADE_BY =
#ifdef _WIN32
    (0u << 8) | 45u;
#else
    (3u << 8) | 45u;
#endif

class ZipArchive {
public:
    // Takes ownership of the part file's descriptor.
    ZipArchive(int fd, const QString& part);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    zipFile handle() const { return handle_; }

    // Raises the error behind a failed minizip call.
    void check(int result);

    // Counts an entry, for the end records.
    void entry_added() { ++entries_; }

    // Writes the central directory and the end records, then closes the file.
    void close();

private:
    void write_zip64_end_records(std::uint64_t directory_offset, std::uint64_t end_offset);

    QString part_;
    MinizipFile output_;
    zipFile handle_ = nullptr;
    std::uint64_t entries_ = 0;
};

}  // namespace zip_service
