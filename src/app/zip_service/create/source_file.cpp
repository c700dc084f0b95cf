#include "create/source_file.h"

#include "common/descriptor.h"
#include "zip_service/errors.h"
#include "common/system_error.h"
#include "zip_service/paths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace zip_service {

namespace {

constexpr std::int64_t kSequentialHintSize = 1 << 20;

#ifdef _WIN32
using NativeStat = struct _stat64;
#else
using NativeStat = struct stat;
#endif

FileStatus from_native(const NativeStat& st)
{
    FileStatus status;
    status.is_directory = (st.st_mode & S_IFMT) == S_IFDIR;
    status.is_regular = (st.st_mode & S_IFMT) == S_IFREG;
    status.mode = static_cast<std::uint32_t>(st.st_mode);
    status.size = static_cast<std::int64_t>(st.st_size);
    status.mtime = static_cast<std::int64_t>(st.st_mtime);
#ifdef _WIN32
    status.mtime_nsec = 0;
#elif defined(__APPLE__)
    status.mtime_nsec = st.st_mtimespec.tv_nsec;
#else
    status.mtime_nsec = st.st_mtim.tv_nsec;
#endif
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.links = static_cast<std::uint32_t>(st.st_nlink);
    status.uid = static_cast<std::int64_t>(st.st_uid);
    status.gid = static_cast<std::int64_t>(st.st_gid);
    return status;
}

#ifdef _WIN32
// The C runtime's inode number means nothing on NTFS, and its times have no fraction: the
// file's identity is its volume serial number and file index, its time the FILETIME.
void add_handle_details(int fd, FileStatus& status)
{
    BY_HANDLE_FILE_INFORMATION information {};
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &information))
        return;
    status.device = information.dwVolumeSerialNumber;
    status.inode = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    status.links = information.nNumberOfLinks;
    // 100-nanosecond ticks since 1601; 11,644,473,600 seconds before 1970.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
        information.ftLastWriteTime.dwLowDateTime;
    const std::int64_t since_1601 = static_cast<std::int64_t>(ticks / 10000000u);
    status.mtime = since_1601 - 11644473600LL;
    status.mtime_nsec = static_cast<long>((ticks % 10000000u) * 100u);
}
#endif

}  // namespace

void throw_file_changed(const QString& path)
{
    throw FileSystemError(QStringLiteral("압축하는 동안 파일이 바뀌었습니다:\n") + QDir::toNativeSeparators(path));
}

#ifdef _WIN32
// From the attributes, which take the \\?\ form of a long path (the C runtime's stat takes
// its "?" for a wildcard). The bits are the ones the C runtime reports: read for all, write
// unless read-only, execute for folders and programs. A link or junction is neither a file
// nor a folder: it is left out.
FileStatus link_status(const QString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExW(windows_path(path).c_str(), GetFileExInfoStandard, &data))
        throw_file_system_error(std::error_code(static_cast<int>(::GetLastError()), std::system_category()), path);
    FileStatus status;
    const DWORD attributes = data.dwFileAttributes;
    const bool plain = !(attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
    status.is_directory = plain && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    status.is_regular = plain && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    const QString suffix = path.right(4).toLower();
    const bool program = suffix == QLatin1String(".exe") || suffix == QLatin1String(".com") ||
        suffix == QLatin1String(".bat") || suffix == QLatin1String(".cmd");
    status.mode = (status.is_directory ? S_IFDIR : S_IFREG) | 0444u |
        ((attributes & FILE_ATTRIBUTE_READONLY) ? 0u : 0222u) | ((status.is_directory || program) ? 0111u : 0u);
    status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    status.mtime = static_cast<std::int64_t>(ticks / 10000000u) - 11644473600LL;
    status.mtime_nsec = static_cast<long>((ticks % 10000000u) * 100u);
    return status;
}
#else
FileStatus link_status(const QString& path)
{
    NativeStat st {};
    if (::lstat(encode_path(path).constData(), &st) != 0)
        throw_file_system_error(errno, path);
    return from_native(st);
}
#endif

SourceFile::SourceFile(const QString& path) : shown_path_([path] { return path; })
{
#ifdef _WIN32
    adopt(
        ::_wopen(windows_path(path).c_str(), _O_RDONLY | _O_BINARY | _O_SEQUENTIAL | _O_NOINHERIT));
#else
    // No link is followed and a FIFO that took the file's place cannot block the open.
    int fd;
    do {
        fd = ::open(encode_path(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    adopt(fd);
#endif
}

#ifndef _WIN32
SourceFile::SourceFile(int folder, const char* name, ShownPath shown_path) : shown_path_(std::move(shown_path))
{
    int fd;
    do {
        fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    adopt(fd);
}

FileStatus link_status_at(int folder, const char* name, const ShownPath& shown_path)
{
    NativeStat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        throw_file_system_error(errno, shown_path());
    return from_native(st);
}
#endif

void SourceFile::adopt(int fd)
{
#ifdef ELOOP
    // O_NOFOLLOW met a link where a file was found.
    if (fd < 0 && errno == ELOOP)
        throw_file_changed(shown_path_());
#endif
    if (fd < 0)
        throw_file_system_error(errno, shown_path_());
    fd_ = fd;
    NativeStat st {};
#ifdef _WIN32
    const int result = ::_fstat64(fd_, &st);
#else
    const int result = ::fstat(fd_, &st);
#endif
    if (result != 0) {
        const int error = errno;
        close_descriptor(fd_);
        throw_file_system_error(error, shown_path_());
    }
    status_ = from_native(st);
#ifdef _WIN32
    add_handle_details(fd_, status_);
#endif
    if (!status_.is_regular) {
        close_descriptor(fd_);
        throw_file_changed(shown_path_());
    }
#if !defined(_WIN32) && defined(POSIX_FADV_SEQUENTIAL)
    // A small file is read in a call or two, before a larger read-ahead could help; the
    // hint would only add a system call to each of them.
    if (status_.size > kSequentialHintSize)
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

SourceFile::~SourceFile()
{
    close_descriptor(fd_);
}

std::size_t SourceFile::read(char* buffer, std::size_t size)
{
    for (;;) {
#ifdef _WIN32
        const int count = ::_read(fd_, buffer, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
#else
        const ssize_t count = ::read(fd_, buffer, size);
#endif
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throw_file_system_error(errno, shown_path_());
    }
}

void SourceFile::read_all(std::vector<char>& buffer, const std::function<void(const char*, std::size_t)>& consume,
                          const StopCheck& stop)
{
    std::int64_t remaining = status_.size;
    while (remaining > 0) {
        check_stop(stop);
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(remaining, static_cast<std::int64_t>(buffer.size())));
        const std::size_t count = read(buffer.data(), wanted);
        if (count == 0)
            throw_file_changed(shown_path_());
        consume(buffer.data(), count);
        remaining -= static_cast<std::int64_t>(count);
    }
}

}  // namespace zip_service
