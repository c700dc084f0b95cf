#include "create/source_file.h"

#include "common/descriptor.h"
#include "zip_service/errors.h"
#include "common/system_error.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zip_service {

namespace {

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

}  // namespace

void throw_file_changed(const QString& path)
{
    throw FileSystemError(QStringLiteral("압축하는 동안 파일이 바뀌었습니다:\n") + QDir::toNativeSeparators(path));
}

FileStatus link_status(const QString& path)
{
    NativeStat st {};
#ifdef _WIN32
    if (::_wstat64(reinterpret_cast<const wchar_t*>(path.utf16()), &st) != 0)
#else
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
#endif
        throw_file_system_error(errno, path);
    return from_native(st);
}

SourceFile::SourceFile(const QString& path) : path_(path)
{
    NativeStat st {};
#ifdef _WIN32
    fd_ =
        ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_RDONLY | _O_BINARY | _O_SEQUENTIAL | _O_NOINHERIT);
    if (fd_ < 0)
        throw_file_system_error(errno, path);
    if (::_fstat64(fd_, &st) != 0) {
        const int error = errno;
        close_descriptor(fd_);
        throw_file_system_error(error, path);
    }
#else
    // No link is followed and a FIFO that took the file's place cannot block the open.
    do {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        throw_file_system_error(errno, path);
    if (::fstat(fd_, &st) != 0) {
        const int error = errno;
        close_descriptor(fd_);
        throw_file_system_error(error, path);
    }
#endif
    status_ = from_native(st);
    if (!status_.is_regular) {
        close_descriptor(fd_);
        throw_file_changed(path);
    }
#if !defined(_WIN32) && defined(POSIX_FADV_SEQUENTIAL)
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
            throw_file_system_error(errno, path_);
    }
}

}  // namespace zip_service
