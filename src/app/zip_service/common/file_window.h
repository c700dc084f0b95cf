#pragma once

// Reads small pieces of a file at any offset through one window of it, so that many
// neighbouring reads (directory records, local headers) cost one system call per window.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zip_service {

class FileWindow {
public:
    // fd stays the caller's; size is the file's size when it was opened.
    FileWindow(int fd, std::uint64_t size, std::size_t window = 64 * 1024);

    // Exactly size bytes at offset, or false (past the end, or a read error: then errno is set).
    bool read(std::uint64_t offset, void* buffer, std::size_t size);

    std::uint64_t file_size() const { return size_; }

private:
    int fd_;
    std::uint64_t size_;
    std::vector<unsigned char> window_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

}  // namespace zip_service
