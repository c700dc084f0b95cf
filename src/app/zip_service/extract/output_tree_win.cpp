// The output tree on Windows: no openat, so paths are joined whole (in the \\?\ form when
// long) and each folder on the way is made and checked in turn.

#include "extract/output_tree.h"

#include "common/descriptor.h"
#include "common/system_error.h"
#include "zip_service/paths.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace zip_service {

namespace {

// Seconds and nanoseconds since 1970 as 100-nanosecond ticks since 1601.
FILETIME to_file_time(std::int64_t seconds, long nanoseconds)
{
    const auto ticks =
        static_cast<ULONGLONG>((seconds + 11644473600LL) * 10000000LL + nanoseconds / 100);
    return FILETIME {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

QStringList member_name_components(const QString& name)
{
    QStringList components =
        QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    components.removeAll(QStringLiteral("."));
    return components;
}

void OutputFile::write(const void* data, std::size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(length, 1u << 30));
        const int written = _write(descriptor_, bytes, chunk);
        if (written < 0)
            throw_file_system_error(errno, path_);
        bytes += written;
        length -= static_cast<std::size_t>(written);
        end_ += written;
    }
}

void OutputFile::write_at(const void* data, std::size_t length, std::int64_t offset)
{
    if (offset != end_) {
        if (_lseeki64(descriptor_, offset, SEEK_SET) < 0)
            throw_file_system_error(errno, path_);
        end_ = offset;
    }
    write(data, length);
}

void OutputFile::extend_to(std::int64_t length)
{
    if (length > end_ && _chsize_s(descriptor_, length) != 0)
        throw_file_system_error(errno, path_);
}

void OutputFile::try_set_permissions(unsigned mode)
{
    (void)mode;  // only owner-write matters here, and it is always set
}

void OutputFile::try_set_times(std::int64_t seconds, long nanoseconds)
{
    const FILETIME time = to_file_time(seconds, nanoseconds);
    (void)::SetFileTime(reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor_)), nullptr, &time, &time);
}

namespace {

[[noreturn]] void throw_windows_error(DWORD error, const QString& path)
{
    throw_file_system_error(std::error_code(static_cast<int>(error), std::system_category()), path);
}

DWORD attributes_of(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str());
}

bool is_reparse_point(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The volume and file index that name one file, whatever path leads to it.
bool file_identity(const std::wstring& path, DWORD& volume, ULONGLONG& index)
{
    const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information {};
    const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
    ::CloseHandle(handle);
    volume = information.dwVolumeSerialNumber;
    index = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return known;
}

HANDLE create_new(const std::wstring& path)
{
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

}  // namespace

OutputTree::OutputTree(const QString& resolved_base, const QString& archive_path)
    : base_(resolved_base), archive_(archive_path.isEmpty() ? QString() : normalize_path(archive_path))
{
}

OutputTree::~OutputTree() = default;

// Folders are made one component at a time: a link or junction standing where a folder
// belongs is refused, never entered.
int OutputTree::enter(const QStringList& components, qsizetype count)
{
    QString path = base_;
    for (qsizetype i = 0; i < count; ++i) {
        path = join_path(path, components.at(i));
        const std::wstring native = windows_path(path);
        if (::CreateDirectoryW(native.c_str(), nullptr))
            continue;
        const DWORD error = ::GetLastError();
        const DWORD attributes = attributes_of(native);
        if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES)
            throw_windows_error(error, path);
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || is_reparse_point(attributes))
            throw_windows_error(ERROR_DIRECTORY, path);
    }
    return -1;
}

OutputFile OutputTree::create_file(const QStringList& components)
{
    if (components.isEmpty())
        throw_windows_error(ERROR_DIRECTORY, base_);
    enter(components, components.size() - 1);
    const QString path = path_of(components, components.size());
    const std::wstring native = windows_path(path);
    // A new name is created at once; only a name already taken is looked at.
    HANDLE handle = create_new(native);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
        const DWORD attributes = attributes_of(native);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            // Folders, links and junctions already on disk are refused, never followed or replaced.
            if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                throw_windows_error(ERROR_DIRECTORY, path);
            if (is_reparse_point(attributes))
                throw_windows_error(ERROR_ALREADY_EXISTS, path);
            DWORD volume = 0;
            ULONGLONG index = 0;
            DWORD archive_volume = 0;
            ULONGLONG archive_index = 0;
            if (!archive_.isEmpty() && file_identity(native, volume, index) &&
                file_identity(windows_path(archive_), archive_volume, archive_index) && volume == archive_volume &&
                index == archive_index)
                refuse_archive_itself(path);
            // A file is replaced, never written through: a hard link standing here may share
            // its content with a file outside the folder. A read-only one is made writable first.
            if (attributes & FILE_ATTRIBUTE_READONLY)
                ::SetFileAttributesW(native.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
            if (!::DeleteFileW(native.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
                throw_windows_error(::GetLastError(), path);
        }
        handle = create_new(native);
    }
    if (handle == INVALID_HANDLE_VALUE)
        throw_windows_error(::GetLastError(), path);
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        ::CloseHandle(handle);
        throw_file_system_error(errno, path);
    }
    return OutputFile(descriptor, path);
}

void OutputTree::make_directory(const QStringList& components, std::int64_t seconds, long nanoseconds)
{
    enter(components, components.size());
    const HANDLE handle =
        ::CreateFileW(windows_path(path_of(components, components.size())).c_str(), FILE_WRITE_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    const FILETIME time = to_file_time(seconds, nanoseconds);
    (void)::SetFileTime(handle, nullptr, &time, &time);
    ::CloseHandle(handle);
}

}  // namespace zip_service
