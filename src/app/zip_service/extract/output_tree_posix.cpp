// The output tree on POSIX systems: every folder is entered by descriptor (openat), so no
// link planted on disk can redirect a write.

#include "extract/output_tree.h"

#include "common/descriptor.h"
#include "common/system_error.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_service {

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
    if (!archive_path.isEmpty() && ::stat(QFile::encodeName(archive_path).constData(), &archive_status) == 0) {
        archive_device_ = archive_status.st_dev;
        archive_inode_ = archive_status.st_ino;
    }
    const int descriptor = ::open(QFile::encodeName(resolved_base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        throw_file_system_error(errno, resolved_base);
    descriptors_.push_back(descriptor);
}

OutputTree::~OutputTree()
{
    for (const int descriptor : descriptors_)
        close_descriptor(descriptor);
}

int OutputTree::enter(const QStringList& components, qsizetype count)
{
    // Keep the folders shared with the last path, close the rest.
    qsizetype kept = 0;
    while (kept < count && kept < static_cast<qsizetype>(names_.size()) &&
           names_[static_cast<size_t>(kept)] == QFile::encodeName(components.at(kept)))
        ++kept;
    while (static_cast<qsizetype>(names_.size()) > kept) {
        close_descriptor(descriptors_.back());
        descriptors_.pop_back();
        names_.pop_back();
    }
    for (qsizetype i = kept; i < count; ++i) {
        const QByteArray name = QFile::encodeName(components.at(i));
        const int parent = descriptors_.back();
        // O_NOFOLLOW: a link standing where a folder belongs is refused, never entered.
        int descriptor = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0 && errno == ENOENT) {
            if (::mkdirat(parent, name.constData(), 0777) != 0 && errno != EEXIST)
                throw_file_system_error(errno, path_of(components, i + 1));
            descriptor = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (descriptor < 0)
            throw_file_system_error(errno == ELOOP ? ENOTDIR : errno, path_of(components, i + 1));
        names_.push_back(name);
        descriptors_.push_back(descriptor);
    }
    return descriptors_.back();
}

OutputFile OutputTree::create_file(const QStringList& components)
{
    if (components.isEmpty())
        throw_file_system_error(EISDIR, base_);
    const int parent = enter(components, components.size() - 1);
    const QString path = path_of(components, components.size());
    // O_NONBLOCK: a FIFO already on disk must not hang the job; it is refused below.
    const int descriptor = ::openat(parent, QFile::encodeName(components.last()).constData(),
                                    O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0)
        throw_file_system_error(errno == ELOOP ? EEXIST : errno, path);
    OutputFile file(descriptor, path);
    struct stat status { };
    if (::fstat(descriptor, &status) != 0)
        throw_file_system_error(errno, path);
    if (!S_ISREG(status.st_mode))
        throw_file_system_error(S_ISDIR(status.st_mode) ? EISDIR : EEXIST, path);
    if (status.st_dev == archive_device_ && status.st_ino == archive_inode_)
        refuse_archive_itself(path);
    if (status.st_size > 0 && ::ftruncate(descriptor, 0) != 0)
        throw_file_system_error(errno, path);
    return file;
}

void OutputTree::try_set_directory_times(const QStringList& components, std::int64_t seconds, long nanoseconds)
{
    const int descriptor = enter(components, components.size());
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                      {static_cast<time_t>(seconds), nanoseconds}};
    (void)::futimens(descriptor, times);
}

}  // namespace zip_service
