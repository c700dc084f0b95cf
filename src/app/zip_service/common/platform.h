#pragma once

// What the service asks of the operating system, answered in platform_posix.cpp or
// platform_win.cpp (CMake builds one of them): descriptors, file status and identity, local
// time, owners and the ZIP host. The files that read and write the formats call these, and
// so include neither <unistd.h> nor <windows.h>.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace zip_service {

// Descriptors are the C runtime's on both platforms; failures leave errno set.
int close_descriptor(int descriptor);
// Read-only and not inherited; on Windows by the wide-character open, so that an archive in a
// folder with a Korean name opens whatever the code page.
int open_for_reading(const QString& path);
// A file being archived: no link is followed, a FIFO that took the file's place cannot block
// the open. Windows is told at once that the reads go front to back.
int open_source_file(const QString& path);
// Back to the start of the file, for a second reading from the front.
bool rewind_descriptor(int descriptor);
// To an absolute offset, for a writer that goes back to fill in a header; false with errno set.
bool seek_descriptor(int descriptor, std::uint64_t offset);
// Up to size bytes from the file position, retried when interrupted: the count (0 at the
// end), or -1 with errno set.
std::int64_t read_descriptor(int descriptor, void* buffer, std::size_t size);
// Reads up to size bytes at offset without moving a shared file position, so threads may
// read one descriptor at once. Returns the count (0 at the end), or -1 with errno set.
std::int64_t read_at_offset(int descriptor, std::uint64_t offset, void* buffer, std::size_t size);
// Sets the file's length; false with errno set.
bool truncate_descriptor(int descriptor, std::int64_t length);
// The size of an open file, or -1 with errno set.
std::int64_t file_size_of(int descriptor);
// A file for reading and writing in folder that no name leads to and that is gone when its
// descriptor closes, even if the process dies: a work file that no entry written into folder can
// meet. On Windows, which has no such file, a hidden file of a random name that the system deletes
// when its last handle closes. -1 with errno set.
int open_nameless_file(const QString& folder);
// The bytes this user may still write on the file system that holds path; nothing when the
// system cannot tell.
std::optional<std::uint64_t> free_space(const QString& path);
// A large file is read front to back: the system may read further ahead (POSIX; Windows
// heard it at the open).
void advise_sequential(int descriptor);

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

// The status of an open file, with its identity and its time to the fraction on Windows too
// (the C runtime's inode number means nothing on NTFS); false with errno set.
bool descriptor_status(int descriptor, FileStatus& status);
// The object's own status (a link is not followed); raises FileSystemError.
FileStatus link_status(const QString& path);
// The status of a name inside an open folder (a link is not followed); raises FileSystemError.
// Only POSIX systems keep folders open by descriptor, so only they have it.
FileStatus link_status_at(int folder, const char* name, const ShownPath& shown_path);

// Which file a descriptor has open, as the file system tells files apart.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Nothing when the system cannot tell (then no merge is detected for that file).
std::optional<FileIdentity> file_identity(int descriptor);
// The identity of whatever stands at path, a link itself rather than its target.
std::optional<FileIdentity> identity_at(const QString& path);

// The calendar fields of a time in the local zone; false when the system cannot convert it.
bool local_time(std::int64_t seconds, std::tm& local);

// The names of a user and of a group for a TAR header; empty where the system has none.
QByteArray user_name(std::int64_t uid);
QByteArray group_name(std::int64_t gid);

// The ZIP "version made by" host: Windows (0) or Unix (3), which tells readers how to take
// the external attributes.
std::uint8_t zip_host_system();

// A path for Windows' wide-character file calls, native and cleaned: an absolute path past
// 247 characters (the limit of a folder's path) takes the \\?\ form, which has none.
// Only the Windows build has it.
std::wstring windows_path(const QString& path);

// Where the last name of a path begins, less one: the last separator, or on Windows the colon
// of a drive ("C:name"); -1 when there is none.
qsizetype last_separator(const QString& path);
// A drive's root ("C:\"), which keeps its separator; never on POSIX systems.
bool is_drive_root(const QString& path);

}  // namespace zip_service
