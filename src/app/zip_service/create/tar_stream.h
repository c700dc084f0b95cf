#pragma once

// The output side of the TAR writer: the tar stream that tar_writer and pax_header build,
// compressed here on every core by the codec layer and written to the part file in large
// pieces.

#include "zip_service/codec/byte_stream.h"
#include "zip_service/formats.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace zip_service {

namespace codec {
class Encoder;
}  // namespace codec

// Buffers bytes and writes them to a descriptor; a failed write raises FileSystemError.
class FileSink : public codec::ByteSink {
public:
    FileSink(int fd, QString path);
    void write(const std::uint8_t* data, std::size_t size) override;
    void flush();

private:
    int fd_;
    QString path_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
};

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
    void close_file();

    int fd_;
    QString path_;
    FileSink sink_;
    std::unique_ptr<codec::Encoder> encoder_;
};

}  // namespace zip_service
