#pragma once

// Setting up test fixtures the same way on Linux, macOS and Windows: file times, hard links,
// the current user. Cases that cannot exist on Windows (FIFOs, symbolic links made without a
// privilege, POSIX permission bits, flock) skip there with SKIP_ON_WINDOWS.

#include <QFile>
#include <QString>
#include <QTest>

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#define SKIP_ON_WINDOWS(reason) QSKIP(reason)
#else
#define SKIP_ON_WINDOWS(reason)                                                                                        \
    do {                                                                                                               \
    } while (false)
#endif

// Windows behaviour, shown in the Windows build (under wine).
#ifdef _WIN32
#define ONLY_ON_WINDOWS()                                                                                              \
    do {                                                                                                               \
    } while (false)
#else
#define ONLY_ON_WINDOWS() QSKIP("Windows behaviour: checked in the Windows build")
#endif

namespace test_support {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

#ifdef _WIN32
inline const wchar_t* wide(const QString& path)
{
    return reinterpret_cast<const wchar_t*>(path.utf16());
}
#endif

// Sets a file's or folder's modification and access times, to the 100 ns on Windows.
inline bool set_file_times(const QString& path, qint64 seconds, long nanoseconds = 0)
{
#ifdef _WIN32
    const HANDLE handle = ::CreateFileW(wide(path), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // 100-nanosecond ticks since 1601.
    const ULONGLONG ticks =
        static_cast<ULONGLONG>(seconds + 11644473600LL) * 10000000ULL + static_cast<ULONGLONG>(nanoseconds / 100);
    FILETIME time {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const bool done = ::SetFileTime(handle, nullptr, &time, &time) != 0;
    ::CloseHandle(handle);
    return done;
#else
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                      {static_cast<time_t>(seconds), nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

// A second name for an existing file.
inline bool make_hard_link(const QString& existing, const QString& link)
{
#ifdef _WIN32
    return ::CreateHardLinkW(wide(link), wide(existing), nullptr) != 0;
#else
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) == 0;
#endif
}

// The host system a ZIP entry written here names in "version made by": MS-DOS (0) on
// Windows, Unix (3) elsewhere.
#ifdef _WIN32
constexpr unsigned long kZipHostSystem = 0;
#else
constexpr unsigned long kZipHostSystem = 3;
#endif

// Sets permission bits; Windows keeps only the owner-write bit (a file without it is read-only).
inline bool set_mode(const QString& path, unsigned mode)
{
#ifdef _WIN32
    return ::_wchmod(wide(path), (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD) == 0;
#else
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
#endif
}

// The permission bits the platform reports for a file or folder after set_mode(mode).
inline unsigned reported_mode(unsigned mode, bool folder = false)
{
#ifdef _WIN32
    return (folder ? 0555u : 0444u) | ((mode & 0200) ? 0222u : 0u);
#else
    (void)folder;
    return mode & 07777;
#endif
}

// Sets the file-creation mask for a scope (POSIX; Windows has none that matters here).
class UmaskScope {
public:
    explicit UmaskScope(unsigned mask)
    {
#ifdef _WIN32
        (void)mask;
#else
        saved_ = ::umask(static_cast<mode_t>(mask));
#endif
    }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;
    ~UmaskScope()
    {
#ifndef _WIN32
        ::umask(saved_);
#endif
    }

private:
#ifndef _WIN32
    mode_t saved_ = 0;
#endif
};

// A named pipe (POSIX only: Windows has none in the file system).
inline bool make_fifo(const QString& path)
{
#ifdef _WIN32
    (void)path;
    return false;
#else
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
#endif
}

// A file held open the way a running job holds its part file: locked on POSIX, open without
// delete sharing on Windows. Released by release() or at the end of the scope.
class HeldFile {
public:
    explicit HeldFile(const QString& path)
    {
#ifdef _WIN32
        handle_ = ::CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        held_ = handle_ != INVALID_HANDLE_VALUE;
#else
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
#endif
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile()
    {
        release();
    }

    bool held() const
    {
        return held_;
    }
    void release()
    {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
#else
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
#endif
        held_ = false;
    }

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool held_ = false;
};

// Whether the tests run with the rights to read every folder (root on POSIX; never assumed on Windows).
inline bool is_superuser()
{
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

}  // namespace test_support
