#include "create/part_file.h"

#include "common/platform.h"
#include "common/system_error.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_service {

namespace {

// A leftover of an earlier job is removed; one that a running job holds (locked) is not.
// A directory at that name is not ours to delete: unlink refuses it.
void remove_leftover(const QString& part)
{
    const QByteArray name = encode_path(part);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (held) {
            close_descriptor(fd);
            refuse_held(part);
        }
        // Still holding the lock: no job can take this file over before it is gone.
        const int removed = ::unlink(name.constData());
        const int error = errno;
        close_descriptor(fd);
        if (removed != 0 && error != ENOENT)
            throw_file_system_error(error, part);
        return;
    }
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        throw_file_system_error(errno, part);
}

}  // namespace

PartFile::PartFile(const QString& part) : part_(part)
{
    remove_leftover(part);
    // O_EXCL keeps a link planted meanwhile from redirecting the write.
    lock_ = ::open(encode_path(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (lock_ < 0)
        throw_file_system_error(errno, part);
    struct stat status { };
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0 || ::fstat(lock_, &status) != 0) {
        // Another job took the new file for a leftover in the moment between; it is not ours now.
        close_descriptor(lock_);
        lock_ = -1;
        committed_ = true;
        refuse_held(part);
    }
    device_ = static_cast<std::uint64_t>(status.st_dev);
    inode_ = static_cast<std::uint64_t>(status.st_ino);
}

PartFile::~PartFile()
{
    if (!committed_ && is_still_ours())
        ::unlink(encode_path(part_).constData());
    if (lock_ >= 0)
        close_descriptor(lock_);
}

int PartFile::take_descriptor()
{
    const int fd = ::fcntl(lock_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        throw_file_system_error(errno, part_);
    return fd;
}

bool PartFile::is_still_ours() const
{
    struct stat status { };
    return ::lstat(encode_path(part_).constData(), &status) == 0 &&
        static_cast<std::uint64_t>(status.st_dev) == device_ && static_cast<std::uint64_t>(status.st_ino) == inode_;
}

void PartFile::commit(const QString& output)
{
    if (!is_still_ours())
        throw FileSystemError(QStringLiteral("압축하는 동안 임시 파일이 바뀌었습니다:\n") +
                              QDir::toNativeSeparators(part_));
    if (std::rename(encode_path(part_).constData(), encode_path(output).constData()) != 0)
        throw_file_system_error(errno, output);
    committed_ = true;
}

}  // namespace zip_service
