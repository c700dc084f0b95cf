#pragma once

// The writers' output: bytes gathered into large pieces for the part file's descriptor, which
// stays the caller's and holds what this sink writes from its first byte on. A failed write
// raises FileSystemError naming the part file.

#include "zip_service/codec/byte_stream.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zip_service {

class FileSink : public codec::ByteSink {
public:
    FileSink(int fd, QString path);
    void write(const std::uint8_t* data, std::size_t size) override;
    void flush();

    // Where the next byte written goes in the file.
    std::uint64_t position() const { return flushed_ + used_; }
    // Overwrites bytes written earlier, for a header whose values are known only after the data
    // behind it; writing goes on at the end afterwards.
    void overwrite(std::uint64_t at, const std::uint8_t* data, std::size_t size);

private:
    int fd_;
    QString path_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::uint64_t flushed_ = 0;
};

}  // namespace zip_service
