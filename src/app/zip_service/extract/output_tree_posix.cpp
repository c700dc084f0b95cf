// The output tree on POSIX systems: every folder is entered by descriptor (openat), so no
// link planted on disk can redirect a write.

#include "extract/output_tree.h"

#include "common/descriptor.h"
#include "common/system_error.h"

#include "zip_service/paths.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_service {

QStringList member_name_components(const QString& name)
{
    QStringList components = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    components.removeAll(QStringLiteral("."));
    return components;
}

void OutputFile::write(const void* data, std::size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t written = ::write(descriptor_, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw_file_system_error(errno, path_);
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
        end_ += written;
    }
}

void OutputFile::write_at(const void* data, std::size_t length, std::int64_t offset)
{
    if (offset == end_) {
        write(data, length);
        return;
    }
    if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0)
        throw_file_system_error(errno, path_);
    end_ = offset;
    write(data, length);
}

void OutputFile::extend_to(std::int64_t length)
{
    if (length > end_ && ::ftruncate(descriptor_, static_cast<off_t>(length)) != 0)
        throw_file_system_error(errno, path_);
}

void OutputFile::try_set_permissions(unsigned mode)
{
    (void)::fchmod(descriptor_, static_cast<mode_t>(mode));
}

void OutputFile::try_set_times(std::int64_t seconds, long nanoseconds)
{
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                      {static_cast<time_t>(seconds), nanoseconds}};
    (void)::futimens(descriptor_, times);
}

OutputTree::OutputTree(const QString& resolved_base, const QString& archive_path)
    : base_(resolved_base), archive_(archive_path)
{
    struct stat archive_status { };
    if (!archive_path.isEmpty() && ::stat(encode_path(archive_path).constData(), &archive_status) == 0) {
        archive_device_ = archive_status.st_dev;
        archive_inode_ = archive_status.st_ino;
    }
    base_fd_ = ::open(encode_path(resolved_base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd_ < 0)
        throw_file_system_error(errno, resolved_base);
}

OutputTree::~OutputTree()
{
    if (folder_ >= 0)
        close_descriptor(folder_);
    close_descriptor(base_fd_);
}

// Two descriptors at most, whatever the depth: the base and the folder last entered, which
// entries of one folder (they usually follow each other) share. Any other folder is reached
// from the base or from the last one, one component at a time, closing each step behind.
int OutputTree::enter(const QStringList& components, qsizetype count)
{
    std::vector<QByteArray> wanted;
    wanted.reserve(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        wanted.push_back(encode_path(components.at(i)));
    if (wanted == folder_names_)
        return folder_ >= 0 ? folder_ : base_fd_;

    int current = base_fd_;
    std::size_t start = 0;
    if (folder_ >= 0 && wanted.size() > folder_names_.size() &&
        std::equal(folder_names_.begin(), folder_names_.end(), wanted.begin())) {
        current = folder_;
        start = folder_names_.size();
    } else if (folder_ >= 0) {
        close_descriptor(folder_);
    }
    folder_ = -1;
    folder_names_.clear();
    for (std::size_t i = start; i < wanted.size(); ++i) {
        const char* name = wanted[i].constData();
        // O_NOFOLLOW: a link standing where a folder belongs is refused, never entered.
        int next = ::openat(current, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(current, name, 0777) != 0 && errno != EEXIST) {
                const int error = errno;
                if (current != base_fd_)
                    close_descriptor(current);
                throw_file_system_error(error, path_of(components, static_cast<qsizetype>(i) + 1));
            }
            next = ::openat(current, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        const int error = errno;
        if (current != base_fd_)
            close_descriptor(current);
        if (next < 0)
            throw_file_system_error(error == ELOOP ? ENOTDIR : error,
                                    path_of(components, static_cast<qsizetype>(i) + 1));
        current = next;
    }
    if (current != base_fd_) {
        folder_ = current;
        folder_names_ = std::move(wanted);
    }
    return current;
}

OutputFile OutputTree::create_file(const QStringList& components)
{
    if (components.isEmpty())
        throw_file_system_error(EISDIR, base_);
    const int parent = enter(components, components.size() - 1);
    const QString path = path_of(components, components.size());
    const QByteArray leaf = encode_path(components.last());
    // A new name is created at once; only a name already taken is looked at (O_EXCL also
    // fails on a link standing there, without following it).
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int descriptor = ::openat(parent, leaf.constData(), kCreate, 0666);
    if (descriptor < 0 && errno == EEXIST) {
        struct stat existing { };
        if (::fstatat(parent, leaf.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            // Links and special files already on disk are refused, never followed or replaced.
            if (!S_ISREG(existing.st_mode))
                throw_file_system_error(S_ISDIR(existing.st_mode) ? EISDIR : EEXIST, path);
            if (existing.st_dev == archive_device_ && existing.st_ino == archive_inode_)
                refuse_archive_itself(path);
            // A file is replaced, never written through: a hard link standing here may share
            // its content with a file outside the folder.
            if (::unlinkat(parent, leaf.constData(), 0) != 0 && errno != ENOENT)
                throw_file_system_error(errno, path);
        }
        descriptor = ::openat(parent, leaf.constData(), kCreate, 0666);
    }
    if (descriptor < 0)
        throw_file_system_error(errno == ELOOP ? EEXIST : errno, path);
    return OutputFile(descriptor, path);
}

void OutputTree::make_directory(const QStringList& components, std::int64_t seconds, long nanoseconds)
{
    const int descriptor = enter(components, components.size());
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                      {static_cast<time_t>(seconds), nanoseconds}};
    (void)::futimens(descriptor, times);
}

}  // namespace zip_service
