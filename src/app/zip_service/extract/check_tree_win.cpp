// The check tree's Windows half: names are UTF-16 text that the file system takes without regard
// to letter case, each name and the whole path have a length limit, and the errors are the ones
// that CreateDirectoryW and _wopen report in the output tree.

#include "extract/check_tree.h"

#include "common/system_error.h"
#include "extract/output_tree.h"
#include "zip_service/paths.h"

#include <QFileInfo>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <io.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace zip_service {

namespace {

// The longest path a \\?\ name can have: the system counts it in 16 bits of bytes.
constexpr qsizetype kLongestPath = 32767;

[[noreturn]] void refuse_with(DWORD error, const QString& path)
{
    throw_file_system_error(std::error_code(static_cast<int>(error), std::system_category()), path);
}

}  // namespace

OutputLimits output_limits(const QString& base, const QString&)
{
    OutputLimits limits;
    limits.longest_path = kLongestPath;
    QString folder = base;
    while (GetFileAttributesW(windows_path(folder).c_str()) == INVALID_FILE_ATTRIBUTES) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return limits;
        folder = parent;
    }
    limits.existing_folder = folder;
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD longest = 0;
    if (GetVolumePathNameW(windows_path(folder).c_str(), volume, MAX_PATH) &&
        GetVolumeInformationW(volume, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) && longest > 0)
        limits.longest_name = static_cast<qsizetype>(longest);
    return limits;
}

// As the volume's upcase table does: one code unit at a time (so "ß" and "SS" stay two names).
QString merged_name(const QString& component)
{
    QString name = name_on_disk(component);
    for (QChar& unit : name)
        unit = unit.toUpper();
    return name;
}

qsizetype name_length(const QString& component)
{
    return name_on_disk(component).size();
}

qsizetype path_length(const QString& path)
{
    return static_cast<qsizetype>(windows_path(path).size());
}

void refuse_file_on_the_way(const QString& path)
{
    refuse_with(ERROR_DIRECTORY, path);
}

void refuse_folder_in_place(const QString& path)
{
    throw_file_system_error(EACCES, path);
}

// The error differs between file systems (and wine): the system is asked about the name in a
// folder that exists, by the call that writing makes, only to look (nothing is created).
void refuse_long_name(const QString& path, const QString& component, const OutputLimits& limits, bool folder)
{
    const std::wstring probe = windows_path(join_path(
        limits.existing_folder.isEmpty() ? QStringLiteral("C:/") : limits.existing_folder, name_on_disk(component)));
    if (folder) {
        if (GetFileAttributesW(probe.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_SUCCESS)
            refuse_with(GetLastError(), path);
        refuse_with(ERROR_INVALID_NAME, path);
    }
    const int descriptor = _wopen(probe.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0)
        throw_file_system_error(errno, path);
    _close(descriptor);
    throw_file_system_error(ENAMETOOLONG, path);
}

void refuse_long_path(const QString& path, bool folder)
{
    if (folder)
        refuse_with(ERROR_FILENAME_EXCED_RANGE, path);
    throw_file_system_error(ENOENT, path);
}

void refuse_seek_past_largest(const QString& path)
{
    throw_file_system_error(EINVAL, path);
}

void refuse_write_past_largest(const QString& path)
{
    throw_file_system_error(ENOSPC, path);
}

}  // namespace zip_service
