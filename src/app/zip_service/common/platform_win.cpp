#include "common/platform.h"

#include "common/system_error.h"
#include "zip_service/casefold.h"
#include "zip_service/paths.h"
#include "zip_service/utf8_locale.h"

#include <QDir>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>

// No min and max macros: they would break std::min and std::max below.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace zip_service {

namespace {

// 100-nanosecond ticks since 1601, 11,644,473,600 seconds before 1970.
void set_mtime(const FILETIME& time, FileStatus& status)
{
    // 116,444,736,015,000,000 ticks give 1 second and 500,000,000 nanoseconds. Half a second
    // before 1970 gives -1 and 500,000,000: the fraction counts forward from the whole second.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    status.mtime = static_cast<std::int64_t>(ticks / 10000000u) - 11644473600LL;
    status.mtime_nsec = static_cast<long>((ticks % 10000000u) * 100u);
}

// The descriptor still owns the handle, so the caller must not close it.
HANDLE handle_of(int descriptor)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

// The volume's serial number and the file's index on it.
std::optional<FileIdentity> identity_of(const BY_HANDLE_FILE_INFORMATION& information)
{
    return FileIdentity {information.dwVolumeSerialNumber,
                         (std::uint64_t {information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

std::optional<FileIdentity> identity_of(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information {};
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    return identity_of(information);
}

}  // namespace

int close_descriptor(int descriptor)
{
    return ::_close(descriptor);
}

int open_for_reading(const QString& path)
{
    // Without _O_BINARY the runtime could turn CR LF into LF and take a Ctrl-Z for the end of the
    // file.
    return ::_wopen(windows_path(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int open_source_file(const QString& path)
{
    return ::_wopen(windows_path(path).c_str(), _O_RDONLY | _O_BINARY | _O_SEQUENTIAL | _O_NOINHERIT);
}

int open_nameless_file(const QString& folder)
{
    // 64 random bits in the name: an entry of the archive being written beside it cannot be
    // meant to meet it.
    const QString name =
        QStringLiteral("/.mzip-work-%1.tmp").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    // CREATE_NEW fails if the name exists, share mode 0 keeps others from opening the file, and
    // FILE_FLAG_DELETE_ON_CLOSE removes it with its last handle, even when the process dies.
    const HANDLE handle =
        ::CreateFileW(windows_path(folder + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // CreateFileW reports through GetLastError, not errno, so callers get EACCES whatever the
        // cause.
        errno = EACCES;
        return -1;
    }
    // From here the descriptor owns the handle and _close ends both; when the call fails, the
    // handle is still ours to close.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0)
        ::CloseHandle(handle);
    return fd;
}

std::optional<std::uint64_t> free_space(const QString& path)
{
    ULARGE_INTEGER available {};
    if (!::GetDiskFreeSpaceExW(windows_path(path).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

bool rewind_descriptor(int descriptor)
{
    return ::_lseeki64(descriptor, 0, SEEK_SET) == 0;
}

bool seek_descriptor(int descriptor, std::uint64_t offset)
{
    return ::_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) >= 0;
}

std::int64_t read_descriptor(int descriptor, void* buffer, std::size_t size)
{
    for (;;) {
        // _read returns an int, so one call asks for at most 1 GiB. A request for 3 GiB comes back
        // short, and the caller must go on from there.
        const int got = ::_read(descriptor, buffer, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

std::int64_t read_at_offset(int descriptor, std::uint64_t offset, void* buffer, std::size_t size)
{
    OVERLAPPED at {};
    // The offset travels in two halves: 5 GiB is 0x140000000, so Offset is 0x40000000 and
    // OffsetHigh is 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    // A read that starts at the end of the file can fail with ERROR_HANDLE_EOF; that becomes 0,
    // the result pread gives. Other failures set errno to EIO.
    if (!::ReadFile(handle_of(descriptor), buffer, wanted, &got, &at))
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : (errno = EIO, -1);
    return got;
}

bool truncate_descriptor(int descriptor, std::int64_t length)
{
    const errno_t error = ::_chsize_s(descriptor, length);
    if (error != 0)
        errno = error;
    return error == 0;
}

std::int64_t file_size_of(int descriptor)
{
    struct _stat64 status { };
    return ::_fstat64(descriptor, &status) == 0 ? status.st_size : -1;
}

void advise_sequential(int) { }

bool descriptor_status(int descriptor, FileStatus& status)
{
    struct _stat64 st { };
    if (::_fstat64(descriptor, &st) != 0)
        return false;
    // Clears what the caller left in status, so that mtime_nsec is no leftover when the handle
    // query below fails.
    status = FileStatus {};
    status.is_directory = (st.st_mode & S_IFMT) == S_IFDIR;
    status.is_regular = (st.st_mode & S_IFMT) == S_IFREG;
    status.mode = static_cast<std::uint32_t>(st.st_mode);
    status.size = static_cast<std::int64_t>(st.st_size);
    status.mtime = static_cast<std::int64_t>(st.st_mtime);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.links = static_cast<std::uint32_t>(st.st_nlink);
    status.uid = static_cast<std::int64_t>(st.st_uid);
    status.gid = static_cast<std::int64_t>(st.st_gid);
    // The C runtime's inode number means nothing on NTFS, and its times have no fraction: the
    // file's identity is its volume serial number and file index, its time the FILETIME.
    BY_HANDLE_FILE_INFORMATION information {};
    const HANDLE handle = handle_of(descriptor);
    if (handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &information)) {
        // This overload always returns a value, so the result needs no test.
        const FileIdentity identity = *identity_of(information);
        status.device = identity.device;
        status.inode = identity.file;
        status.links = information.nNumberOfLinks;
        set_mtime(information.ftLastWriteTime, status);
    }
    return true;
}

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
    // A writable folder or a writable run.bat gets 0777, a read-only a.txt 0444. A link gets
    // S_IFREG too, so callers must go by is_regular and is_directory, not by the type bits.
    status.mode = (status.is_directory ? S_IFDIR : S_IFREG) | 0444u |
        ((attributes & FILE_ATTRIBUTE_READONLY) ? 0u : 0222u) | ((status.is_directory || program) ? 0111u : 0u);
    status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    set_mtime(data.ftLastWriteTime, status);
    return status;
}

std::optional<FileIdentity> file_identity(int descriptor)
{
    return identity_of(handle_of(descriptor));
}

std::optional<FileIdentity> identity_at(const QString& path)
{
    // Asking only for attributes and sharing everything lets this work on files that others have
    // open. FILE_FLAG_BACKUP_SEMANTICS is needed to open folders, and FILE_FLAG_OPEN_REPARSE_POINT
    // gives a link's own identity, not its target's.
    const HANDLE handle = ::CreateFileW(windows_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<FileIdentity> identity = identity_of(handle);
    ::CloseHandle(handle);
    return identity;
}

bool local_time(std::int64_t seconds, std::tm& local)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    return localtime_s(&local, &time) == 0;
}

// Windows owners are security identifiers, not the numbers and names a TAR header holds.
QByteArray user_name(std::int64_t)
{
    return QByteArray();
}

QByteArray group_name(std::int64_t)
{
    return QByteArray();
}

std::uint8_t zip_host_system()
{
    return 0;
}

std::wstring windows_path(const QString& path)
{
    constexpr qsizetype kLongestShortPath = 247;
    if (path.size() <= kLongestShortPath || path.startsWith(QLatin1String("\\\\?\\")))
        return path.toStdWString();
    // The prefix switches off Windows' own path clean-up, so dots must be resolved and slashes
    // turned first. A long path that starts C:/a/../b then starts \\?\C:\b, and one that starts
    // //server/share starts \\?\UNC\server\share. A relative path gets no prefix.
    QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
    if (native.size() >= 3 && native.at(1) == QLatin1Char(':') && native.at(2) == QLatin1Char('\\'))
        native.prepend(QLatin1String("\\\\?\\"));
    else if (native.startsWith(QLatin1String("\\\\")))
        native.replace(0, 2, QLatin1String("\\\\?\\UNC\\"));
    return native.toStdWString();
}

qsizetype last_separator(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // In "C:name" the colon ends the folder part, so 1 is returned and the name starts at 2.
    if (cut < 0 && path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return 1;
    return cut;
}

bool is_drive_root(const QString& path)
{
    return path.size() == 3 && path.at(1) == QLatin1Char(':');
}

std::filesystem::path to_fs_path(const QString& path)
{
    return std::filesystem::path(path.toStdWString());
}

// Paths are shown and compared without the long form's prefix.
QString from_fs_path(const std::filesystem::path& path)
{
    // The UNC form is tested first because it starts with the shorter prefix too: \\?\UNC\srv\x
    // becomes \\srv\x, where the other branch would leave UNC\srv\x.
    QString text = QString::fromStdWString(path.native());
    if (text.startsWith(QLatin1String("\\\\?\\UNC\\")))
        text.replace(0, 8, QLatin1String("\\\\"));
    else if (text.startsWith(QLatin1String("\\\\?\\")))
        text.remove(0, 4);
    return text;
}

QString path_key(const QString& path)
{
    // C:/Dir/A and c:\dir\a give the same key. Dots are not resolved, so C:\Dir\.\A gives another
    // one.
    return case_fold(QDir::toNativeSeparators(path));
}

void ensure_utf8_locale()
{
    // ".UTF8" keeps the user's default language and region and sets the code page; if the runtime
    // refuses it, the locale stays as it was.
    std::setlocale(LC_CTYPE, ".UTF8");
}

}  // namespace zip_service
