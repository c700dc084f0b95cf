/*
 * Wraps the POSIX calls for descriptors, file status, owner names, free space, paths and the
 * locale. A path stays a QString until encode_path turns it into bytes just before a system call,
 * and full file status leaves through from_native. Failures come back as -1, false, nullopt or an
 * empty name, except in link_status and link_status_at, which throw. The functions keep no state
 * of their own, but ensure_utf8_locale changes the locale of the whole process.
 */
#include "common/platform.h"

#include "common/system_error.h"
#include "zip_service/paths.h"
#include "zip_service/utf8_locale.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <initializer_list>
#include <langinfo.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace zip_service {

namespace {

FileStatus from_native(const struct stat& st)
{
    FileStatus status;
    status.is_directory = S_ISDIR(st.st_mode);
    status.is_regular = S_ISREG(st.st_mode);
    status.mode = static_cast<std::uint32_t>(st.st_mode);
    status.size = static_cast<std::int64_t>(st.st_size);
    status.mtime = static_cast<std::int64_t>(st.st_mtime);
#ifdef __APPLE__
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

bool codeset_is_utf8()
{
    // The answer is about the locale in force now, so setlocale must come first. Systems spell the
    // name differently, hence the two comparisons.
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

int close_descriptor(int descriptor)
{
    return ::close(descriptor);
}

int open_for_reading(const QString& path)
{
    return ::open(encode_path(path).constData(), O_RDONLY | O_CLOEXEC);
}

int open_source_file(const QString& path)
{
    int fd;
    do {
        // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps a
        // FIFO without a writer from blocking the open.
        fd = ::open(encode_path(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The caller owns the descriptor, and the file's space is freed when its last descriptor closes.
// On failure -1 comes with errno set.
int open_nameless_file(const QString& folder)
{
    const QByteArray path = encode_path(folder);
#ifdef O_TMPFILE
    const int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Not every file system has O_TMPFILE: a name that goes again at once serves as well.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
#endif
    // mkstemp writes the chosen name over the six X's, so the array must be writable, and unlink
    // then removes that very name.
    QByteArray name = path + "/.mzip-work-XXXXXX";
    const int named = ::mkstemp(name.data());
    if (named < 0)
        return -1;
    if (::unlink(name.constData()) != 0) {
        // close can change errno, and the caller should see why unlink failed.
        const int error = errno;
        ::close(named);
        errno = error;
        return -1;
    }
    ::fcntl(named, F_SETFD, FD_CLOEXEC);
    return named;
}

std::optional<std::uint64_t> free_space(const QString& path)
{
    struct statvfs st { };
    if (::statvfs(encode_path(path).constData(), &st) != 0)
        return std::nullopt;
    // f_bavail counts the blocks an unprivileged user may still take. The cast comes before the
    // product: 2,000,000 blocks of 4096 bytes are 8,192,000,000 bytes, past 32 bits.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

bool rewind_descriptor(int descriptor)
{
    return ::lseek(descriptor, 0, SEEK_SET) == 0;
}

bool seek_descriptor(int descriptor, std::uint64_t offset)
{
    return ::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

// A call broken off by a signal is repeated. Fewer bytes than asked for is no error, so a caller
// that needs them all must call again; for a size above 0, a result of 0 means the end.
std::int64_t read_descriptor(int descriptor, void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// pread leaves the descriptor's own position alone, so these reads can mix with read_descriptor.
std::int64_t read_at_offset(int descriptor, std::uint64_t offset, void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::pread(descriptor, buffer, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool truncate_descriptor(int descriptor, std::int64_t length)
{
    return ::ftruncate(descriptor, static_cast<off_t>(length)) == 0;
}

std::int64_t file_size_of(int descriptor)
{
    struct stat status { };
    return ::fstat(descriptor, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

void advise_sequential([[maybe_unused]] int descriptor)
{
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

bool descriptor_status(int descriptor, FileStatus& status)
{
    struct stat st { };
    if (::fstat(descriptor, &st) != 0)
        return false;
    status = from_native(st);
    return true;
}

FileStatus link_status(const QString& path)
{
    struct stat st { };
    if (::lstat(encode_path(path).constData(), &st) != 0)
        throw_file_system_error(errno, path);
    return from_native(st);
}

FileStatus link_status_at(int folder, const char* name, const ShownPath& shown_path)
{
    struct stat st { };
    // A relative name is looked up in the open folder, and a link is described itself, not its
    // target. shown_path is called only on failure.
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        throw_file_system_error(errno, shown_path());
    return from_native(st);
}

std::optional<FileIdentity> file_identity(int descriptor)
{
    struct stat status { };
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return FileIdentity {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> identity_at(const QString& path)
{
    struct stat status { };
    // lstat gives a symbolic link's own identity, where file_identity describes whatever was
    // opened.
    if (::lstat(encode_path(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

bool local_time(std::int64_t seconds, std::tm& local)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    return localtime_r(&time, &local) != nullptr;
}

QByteArray user_name(std::int64_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd entry { };
    struct passwd* result = nullptr;
    // An unknown id also returns 0, with result left null, so both are tested. The name points
    // into buffer and must be copied out before that is freed.
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &result) == 0 && result)
        return QByteArray(result->pw_name);
    return QByteArray();
}

QByteArray group_name(std::int64_t gid)
{
    std::vector<char> buffer(16384);
    struct group entry { };
    struct group* result = nullptr;
    if (getgrgid_r(static_cast<gid_t>(gid), &entry, buffer.data(), buffer.size(), &result) == 0 && result)
        return QByteArray(result->gr_name);
    return QByteArray();
}

std::uint8_t zip_host_system()
{
    return 3;
}

qsizetype last_separator(const QString& path)
{
    return path.lastIndexOf(QLatin1Char('/'));
}

bool is_drive_root(const QString&)
{
    return false;
}

// Names are bytes here; the path keeps them as they are.
std::filesystem::path to_fs_path(const QString& path)
{
    const QByteArray bytes = encode_path(path);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QString from_fs_path(const std::filesystem::path& path)
{
    return decode_path(QByteArrayView(path.native().data(), static_cast<qsizetype>(path.native().size())));
}

QString path_key(const QString& path)
{
    return path;
}

void ensure_utf8_locale()
{
    // setlocale can succeed with a locale that is not UTF-8, so the codeset is checked each time.
    // The environment's choice goes first, then the fixed names; when none fits, no error is
    // reported.
    if (std::setlocale(LC_CTYPE, "") && codeset_is_utf8())
        return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name) && codeset_is_utf8())
            return;
    }
}

}  // namespace zip_service
