/*
 * Reads one source file through a descriptor and raises when the file no longer matches what was
 * found. Both constructors end in adopt, which checks the opened descriptor rather than the path,
 * so a swap after the open cannot change the answer. read_all then relies on the size recorded
 * there.
 */
#include "create/source_file.h"

#include "common/system_error.h"
#include "zip_service/errors.h"

#include <QDir>

#include <algorithm>
#include <cerrno>

namespace zip_service {

namespace {

constexpr std::int64_t kSequentialHintSize = 1 << 20;

}  // namespace

void throw_file_changed(const QString& path)
{
    throw FileSystemError(QStringLiteral("압축하는 동안 파일이 바뀌었습니다:\n") + QDir::toNativeSeparators(path));
}

SourceFile::SourceFile(const QString& path) : shown_path_([path] { return path; })
{
    adopt(open_source_file(path));
}

// Runs inside a constructor, so a throw here skips the destructor: a failure after the open has to
// close the descriptor itself.
void SourceFile::adopt(int fd)
{
    // O_NOFOLLOW met a link where a file was found.
    if (fd < 0 && errno == ELOOP)
        throw_file_changed(shown_path_());
    if (fd < 0)
        throw_file_system_error(errno, shown_path_());
    fd_ = fd;
    if (!descriptor_status(fd_, status_)) {
        // Closing may change errno, so it is saved first.
        const int error = errno;
        close_descriptor(fd_);
        throw_file_system_error(error, shown_path_());
    }
    if (!status_.is_regular) {
        close_descriptor(fd_);
        throw_file_changed(shown_path_());
    }
    // A small file is read in a call or two, before a larger read-ahead could help; the
    // hint would only add a system call to each of them.
    if (status_.size > kSequentialHintSize)
        advise_sequential(fd_);
}

SourceFile::~SourceFile()
{
    close_descriptor(fd_);
}

std::size_t SourceFile::read(char* buffer, std::size_t size)
{
    const std::int64_t count = read_descriptor(fd_, buffer, size);
    if (count < 0)
        throw_file_system_error(errno, shown_path_());
    return static_cast<std::size_t>(count);
}

void SourceFile::read_all(std::vector<char>& buffer, const std::function<void(const char*, std::size_t)>& consume,
                          const StopCheck& stop)
{
    // buffer must not be empty: a read of 0 bytes would pass for the end of the file. With 5 bytes
    // remaining and a buffer of 2, the reads ask for 2, 2 and 1.
    std::int64_t remaining = status_.size;
    while (remaining > 0) {
        check_stop(stop);
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(remaining, static_cast<std::int64_t>(buffer.size())));
        const std::size_t count = read(buffer.data(), wanted);
        if (count == 0)
            throw_file_changed(shown_path_());
        consume(buffer.data(), count);
        remaining -= static_cast<std::int64_t>(count);
    }
}

}  // namespace zip_service
