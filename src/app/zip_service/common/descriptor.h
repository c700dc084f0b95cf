#pragma once

// Opening, rewinding, reading at an offset and closing C runtime file descriptors, which Windows
// spells with underscores.

#include "zip_service/paths.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
// No min and max macros: they would break std::min and std::max in every includer.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zip_service {

inline int close_descriptor(int descriptor)
{
#ifdef _WIN32
    return ::_close(descriptor);
#else
    return ::close(descriptor);
#endif
}

inline int open_for_reading(const QString& path)
{
#ifdef _WIN32
    // The wide-character open: an archive in a folder with a Korean name opens whatever the code page.
    return ::_wopen(windows_path(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    return ::open(encode_path(path).constData(), O_RDONLY | O_CLOEXEC);
#endif
}

// Back to the start of the file, for a second reading from the front.
inline bool rewind_descriptor(int descriptor)
{
#ifdef _WIN32
    return ::_lseeki64(descriptor, 0, SEEK_SET) == 0;
#else
    return ::lseek(descriptor, 0, SEEK_SET) == 0;
#endif
}

// To an absolute offset, for a writer that goes back to fill in a header; false with errno set.
inline bool seek_descriptor(int descriptor, std::uint64_t offset)
{
#ifdef _WIN32
    return ::_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) >= 0;
#else
    return ::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0;
#endif
}

// The size of an open file, or -1 with errno set.
inline std::int64_t file_size_of(int descriptor)
{
#ifdef _WIN32
    struct _stat64 status {};
    return ::_fstat64(descriptor, &status) == 0 ? status.st_size : -1;
#else
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
#endif
}

// Reads up to size bytes at offset without moving a shared file position, so threads may
// read one descriptor at once. Returns the count (0 at the end), or -1 with errno set.
inline std::int64_t read_at_offset(int descriptor, std::uint64_t offset, void* buffer, std::size_t size)
{
#ifdef _WIN32
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    if (!ReadFile(reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)), buffer, wanted, &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : (errno = EIO, -1);
    return got;
#else
    for (;;) {
        const ssize_t got = ::pread(descriptor, buffer, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
#endif
}

}  // namespace zip_service
