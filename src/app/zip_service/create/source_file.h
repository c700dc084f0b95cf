#pragma once

// Reading the files being archived: opened without following links or blocking, and
// only when they are regular files.

#include "common/platform.h"
#include "zip_service/progress.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zip_service {

// Raised when an object no longer is what collection found.
[[noreturn]] void throw_file_changed(const QString& path);

class SourceFile {
public:
    // Opens a regular file for reading; a link, pipe, device or socket raises.
    explicit SourceFile(const QString& path);
    // Opens a regular file by its name inside an open folder, never through a link (POSIX
    // systems, which keep folders open; source_tree_posix.cpp).
    SourceFile(int folder, const char* name, ShownPath shown_path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    const FileStatus& status() const { return status_; }
    QString shown_path() const { return shown_path_(); }

    // Up to size bytes; 0 at the end of the file. Raises FileSystemError.
    std::size_t read(char* buffer, std::size_t size);

    // Exactly the size seen when the file was opened, in pieces of the buffer's size: a file
    // that grows meanwhile is stored as it was, one that shrinks fails the job instead of
    // being stored as a mix of old and new.
    // A job asked to stop ends between two pieces.
    void read_all(std::vector<char>& buffer, const std::function<void(const char*, std::size_t)>& consume,
                  const StopCheck& stop = {});

private:
    void adopt(int fd);

    ShownPath shown_path_;
    int fd_ = -1;
    FileStatus status_;
};

}  // namespace zip_service
