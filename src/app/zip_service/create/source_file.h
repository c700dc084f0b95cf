#pragma once

// Reading the files being archived: opened without following links or blocking, and
// only when they are regular files.

#include "zip_service/progress.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zip_service {

struct FileStatus {
    bool is_directory = false;
    bool is_regular = false;
    std::uint32_t mode = 0;  // type and permission bits as the platform reports them
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // seconds since the epoch
    long mtime_nsec = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t links = 1;
    std::int64_t uid = 0;
    std::int64_t gid = 0;
};

// The path a message shows for a source: made only when a message needs it, as a job
// stores many thousands of files and reports none of them when all goes well.
using ShownPath = std::function<QString()>;

// The object's own status (a link is not followed); raises FileSystemError.
FileStatus link_status(const QString& path);

#ifndef _WIN32
// The status of a name inside an open folder (a link is not followed); raises FileSystemError.
FileStatus link_status_at(int folder, const char* name, const ShownPath& shown_path);
#endif

// Raised when an object no longer is what collection found.
[[noreturn]] void throw_file_changed(const QString& path);

class SourceFile {
public:
    // Opens a regular file for reading; a link, pipe, device or socket raises.
    explicit SourceFile(const QString& path);
#ifndef _WIN32
    // Opens a regular file by its name inside an open folder, never through a link.
    SourceFile(int folder, const char* name, ShownPath shown_path);
#endif
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    const FileStatus& status() const
    {
        return status_;
    }
    QString shown_path() const
    {
        return shown_path_();
    }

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
