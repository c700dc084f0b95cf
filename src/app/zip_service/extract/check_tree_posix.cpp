// The check tree's POSIX half: names are bytes, and the output tree enters one folder at a time,
// so only a component's length is limited, never the whole path's.

#include "extract/check_tree.h"

#include "common/platform.h"
#include "common/system_error.h"
#include "zip_service/paths.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_service {

namespace {

// The output folder may not exist yet: it is made in the nearest folder that does.
QString nearest_existing(QString folder, struct stat& status)
{
    for (;;) {
        if (::stat(encode_path(folder).constData(), &status) == 0)
            return folder;
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return QString();
        folder = parent;
    }
}

// The largest offset the kernel lets a file of that file system seek to: the file system's
// largest file (ext4 16 TiB less a block; tmpfs, XFS and Btrfs 8 EiB), since seeking, writing
// and truncating all test the same bound. Asked of the archive, which is a file there and is
// opened only to read; nothing when the kernel does not tell.
std::int64_t largest_file_beside(const QString& archive_path, dev_t device)
{
    struct stat status { };
    const int descriptor = ::open(encode_path(archive_path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return INT64_MAX;
    std::int64_t largest = INT64_MAX;
    if (::fstat(descriptor, &status) == 0 && status.st_dev == device && S_ISREG(status.st_mode) &&
        ::lseek(descriptor, static_cast<off_t>(INT64_MAX), SEEK_SET) < 0 && errno == EINVAL) {
        std::int64_t accepted = 0;
        std::int64_t refused = INT64_MAX;
        while (refused - accepted > 1) {
            const std::int64_t middle = accepted + (refused - accepted) / 2;
            if (::lseek(descriptor, static_cast<off_t>(middle), SEEK_SET) >= 0)
                accepted = middle;
            else
                refused = middle;
        }
        largest = accepted;
    }
    close_descriptor(descriptor);
    return largest;
}

}  // namespace

OutputLimits output_limits(const QString& base, const QString& archive_path)
{
    OutputLimits limits;
    struct stat status { };
    const QString existing = nearest_existing(base, status);
    if (existing.isEmpty())
        return limits;
    limits.existing_folder = existing;
    const long longest = ::pathconf(encode_path(existing).constData(), _PC_NAME_MAX);
    if (longest > 0)
        limits.longest_name = longest;
    if (!archive_path.isEmpty())
        limits.largest_file = largest_file_beside(archive_path, status.st_dev);
    return limits;
}

QString merged_name(const QString& component)
{
    return component;
}

qsizetype name_length(const QString& component)
{
    return encode_path(component).size();
}

qsizetype path_length(const QString& path)
{
    return encode_path(path).size();
}

void refuse_file_on_the_way(const QString& path)
{
    throw_file_system_error(ENOTDIR, path);
}

void refuse_folder_in_place(const QString& path)
{
    throw_file_system_error(EISDIR, path);
}

void refuse_long_name(const QString& path, const QString&, const OutputLimits&, bool)
{
    throw_file_system_error(ENAMETOOLONG, path);
}

void refuse_long_path(const QString& path, bool)
{
    throw_file_system_error(ENAMETOOLONG, path);
}

void refuse_seek_past_largest(const QString& path)
{
    throw_file_system_error(EINVAL, path);
}

void refuse_write_past_largest(const QString& path)
{
    throw_file_system_error(EFBIG, path);
}

}  // namespace zip_service
