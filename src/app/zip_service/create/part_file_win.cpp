#include "create/part_file.h"

#include "common/platform.h"
#include "common/system_error.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <QDir>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace zip_service {

namespace {

// A leftover of an earlier job is removed; a folder at that name is not ours to delete.
void remove_leftover(const QString& part)
{
    if (::DeleteFileW(windows_path(part).c_str()))
        return;
    const DWORD error = ::GetLastError();
    // Windows keeps a file that a running job has open from being deleted (the C runtime
    // opens without delete sharing): such a part file is that job's, not a leftover.
    if (error == ERROR_SHARING_VIOLATION)
        refuse_held(part);
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        throw_file_system_error(std::error_code(static_cast<int>(error), std::system_category()), part);
}

}  // namespace

PartFile::PartFile(const QString& part) : part_(part)
{
    remove_leftover(part);
    lock_ = ::_wopen(windows_path(part).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
    if (lock_ < 0)
        throw_file_system_error(errno, part);
}

PartFile::~PartFile()
{
    if (lock_ >= 0)
        close_descriptor(lock_);
    if (!committed_) {
        ::DeleteFileW(windows_path(part_).c_str());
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
    if (!::MoveFileExW(windows_path(part_).c_str(), windows_path(output).c_str(), MOVEFILE_REPLACE_EXISTING))
        throw_file_system_error(std::error_code(static_cast<int>(::GetLastError()), std::system_category()), output);
    committed_ = true;
}

}  // namespace zip_service
