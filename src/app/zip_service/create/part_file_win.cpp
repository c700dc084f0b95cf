#include "create/part_file.h"

#include "common/descriptor.h"
#include "common/system_error.h"
#include "zip_service/paths.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace zip_service {

// Windows keeps a file that a running job has open from being deleted or replaced (the C
// runtime opens without delete sharing), so a second job fails at the leftover's removal
// and no lock of our own is needed.
PartFile::PartFile(const QString& part) : part_(part)
{
    std::error_code error;
    const std::filesystem::path target = to_fs_path(part);
    if (std::filesystem::is_directory(std::filesystem::symlink_status(target, error)))
        throw_file_system_error(std::make_error_code(std::errc::is_a_directory), part);
    std::filesystem::remove(target, error);
    if (error)
        throw_file_system_error(error, part);
    lock_ = ::_wopen(reinterpret_cast<const wchar_t*>(part.utf16()),
                     _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (lock_ < 0)
        throw_file_system_error(errno, part);
}

PartFile::~PartFile()
{
    if (lock_ >= 0)
        close_descriptor(lock_);
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(to_fs_path(part_), ignored);
    }
}

int PartFile::take_descriptor()
{
    const int fd = ::_dup(lock_);
    if (fd < 0)
        throw_file_system_error(errno, part_);
    return fd;
}

bool PartFile::is_still_ours() const
{
    return true;
}

void PartFile::commit(const QString& output)
{
    // The rename needs every handle closed on Windows.
    close_descriptor(lock_);
    lock_ = -1;
    std::error_code error;
    std::filesystem::rename(to_fs_path(part_), to_fs_path(output), error);
    if (error)
        throw_file_system_error(error, output);
    committed_ = true;
}

}  // namespace zip_service
