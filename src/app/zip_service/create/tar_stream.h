#pragma once

// The output side of the TAR writer: the tar stream that tar_writer and pax_header build,
// compressed here on every core by the codec layer and written to the part file in large
// pieces.

#include "create/file_sink.h"
#include "zip_service/formats.h"

#include <QString>

#include <cstddef>
#include <memory>

namespace zip_service {

namespace codec {
class Encoder;
}  // namespace codec

class TarOutputStream {
public:
    // Takes ownership of the descriptor.
    TarOutputStream(int fd, codec::Compression compression, const QString& path);
    ~TarOutputStream();
    TarOutputStream(const TarOutputStream&) = delete;
    TarOutputStream& operator=(const TarOutputStream&) = delete;

    // Raises FileSystemError or ArchiveLibraryError.
    void write(const char* data, std::size_t size);
    // Ends the compressed stream, writes everything out and closes the file.
    void finish();

private:
    void close_file();

    int fd_;
    QString path_;
    FileSink sink_;
    std::unique_ptr<codec::Encoder> encoder_;
};

}  // namespace zip_service
