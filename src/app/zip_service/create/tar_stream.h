#pragma once

// The output side of the TAR writer: the tar stream from libarchive, compressed here
// with zlib or libbz2 (libarchive's own filters would pad the compressed stream, not
// the tar stream) and written to the part file in large pieces.

#include "zip_service/formats.h"

#include <QString>

#include <bzlib.h>
#include <zlib.h>

#include <cstddef>
#include <vector>

namespace zip_service {

class TarOutputStream {
public:
    // Takes ownership of the descriptor.
    TarOutputStream(int fd, TarCompression compression, const QString& path);
    ~TarOutputStream();
    TarOutputStream(const TarOutputStream&) = delete;
    TarOutputStream& operator=(const TarOutputStream&) = delete;

    // Raises FileSystemError or ArchiveLibraryError.
    void write(const char* data, std::size_t size);
    // Ends the compressed stream, writes everything out and closes the file.
    void finish();

private:
    void compress(const char* data, std::size_t size, bool last);
    void flush_output();
    void close_file();

    int fd_;
    TarCompression compression_;
    QString path_;
    std::vector<char> output_;
    std::size_t used_ = 0;
    z_stream gzip_ {};
    gz_header gzip_header_ {};
    bz_stream bzip2_ {};
    bool compressor_ready_ = false;
};

}  // namespace zip_service
