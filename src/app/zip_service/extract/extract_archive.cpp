#include "zip_service/extract.h"
#include "extract/extract_internal.h"

#include "formats/detect.h"
#include "zip_service/errors.h"
#include "common/system_error.h"
#include "zip_service/paths.h"

#include <QDir>

#include <filesystem>
#include <system_error>

namespace zip_service {

namespace {

// Only an empty folder goes: whatever a failed job wrote stays, even an empty subfolder.
// Removing a folder fails while anything is in it, so the folder is not listed first: on
// Windows the C runtime's listing of a path past 260 characters searches a pattern it never
// filled in, which may list the current folder instead.
void remove_if_empty(const QString& folder)
{
    std::error_code error;
    const std::filesystem::path path = to_fs_path(folder);
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error)))
        std::filesystem::remove(path, error);
}

}  // namespace

const ArchiveFamily& _archive_family(Container container)
{
    static constexpr ArchiveFamily kZip {_list_zip_family, _extract_zip_family};
    static constexpr ArchiveFamily kTar {_list_tar_family, _extract_tar_family};
    switch (container) {
    case Container::Zip:
        return kZip;
    case Container::Tar:
        return kTar;
    }
    return kTar;  // not reached: every container has its case
}

QString _existing_archive(const QString& archive_path)
{
    const QString archive = normalize_path(archive_path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(to_fs_path(archive), error))
        throw NotFoundError(QStringLiteral("압축 파일을 찾을 수 없습니다:\n") + QDir::toNativeSeparators(archive));
    return archive;
}

void extract_archive(const QString& archive_path, const QString& output_directory,
                     const ProgressCallback& report_progress, const StopCheck& stop,
                     const ByteProgressCallback& report_bytes)
{
    const QString archive = _existing_archive(archive_path);
    const QString output = normalize_path(output_directory);

    std::error_code error;
    std::filesystem::create_directories(to_fs_path(output), error);
    if (error)
        throw_file_system_error(error, output);
    if (!std::filesystem::is_directory(to_fs_path(output)))
        throw_file_system_error(ENOTDIR, output);

    try {
        const ArchiveKind kind = detect_archive(archive);
        _archive_family(kind.container)
            .extract(archive, output, kind.compression, report_progress, stop, ExtractMode::Write, report_bytes);
    } catch (...) {
        remove_if_empty(output);
        throw;
    }
    report(report_progress, 100);
}

}  // namespace zip_service
