/*
 * Turns a request for an archive into a call of the matching writer and holds the steps a writer
 * needs around its own work. create_archive settles the format key and file name, then hands over
 * to the ZIP or TAR writer. _prepare_job fixes the paths and refuses bad sources before anything
 * is written, and _write_through_part_file puts the output in place only after its content has
 * been written.
 */
#include "zip_service/create.h"

#include "create/create_internal.h"
#include "create/part_file.h"
#include "create/source_tree.h"
#include "zip_service/errors.h"
#include "common/system_error.h"
#include "zip_service/formats.h"
#include "zip_service/paths.h"

#include <QDir>

#include <filesystem>
#include <system_error>

namespace zip_service {

bool _is_excluded(const QString& path, const QStringList& excluded_paths)
{
    for (const QString& excluded : excluded_paths) {
        if (same_path(path, excluded))
            return true;
    }
    return false;
}

PreparedJob _prepare_job(const QStringList& source_paths, const QString& output_path, const QString& same_as_output)
{
    PreparedJob job;
    job.output = normalize_path(output_path);
    job.part = job.output + QStringLiteral(".part");
    // A selected folder may contain the output's folder, so a walk could meet both files; listing
    // them here keeps the archive from storing itself.
    job.excluded = {job.output, job.part};
    job.sources.reserve(source_paths.size());
    for (const QString& source : source_paths)
        job.sources << normalize_path(source);

    // The sources are tested before the output's folder is made, so a refused job leaves no new
    // folder behind.
    for (const QString& source : job.sources) {
        std::error_code error;
        if (!std::filesystem::exists(to_fs_path(source), error))
            throw NotFoundError(QStringLiteral("파일 또는 폴더를 찾을 수 없습니다:\n") +
                                QDir::toNativeSeparators(source));
        if (same_path(source, job.output))
            throw InvalidInputError(same_as_output);
        // The part file is removed before writing starts; storing it would lose it.
        if (same_path(source, job.part))
            throw InvalidInputError(QStringLiteral("압축 대상이 압축 중에 쓰는 임시 파일과 같습니다:\n") +
                                    QDir::toNativeSeparators(source));
    }

    std::error_code error;
    const std::filesystem::path folder = to_fs_path(job.output).parent_path();
    std::filesystem::create_directories(folder, error);
    if (error)
        throw_file_system_error(error, from_fs_path(folder));
    return job;
}

std::uint64_t _content_size(const SourceList& entries)
{
    SourceOpener opener(entries);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries.is_directory(i))
            continue;
        try {
            const FileStatus status = opener.status(i);
            // A negative size counts as 0; cast to unsigned, -1 would add almost 2^64 to the
            // total.
            total += static_cast<std::uint64_t>(std::max<std::int64_t>(0, status.size));
        } catch (const FileSystemError&) {
            // Writing meets the same failure and reports it; a total only guides a display.
        }
    }
    return total;
}

void _write_through_part_file(const QString& part, const QString& output, const std::function<void(int fd)>& write)
{
    PartFile file(part);
    // commit runs only when write returns normally, and by then write must have closed its
    // descriptor: the Windows rename needs every handle closed.
    write(file.take_descriptor());
    file.commit(output);
}

QString create_archive(const QStringList& source_paths, const QString& output_path, const QString& archive_format,
                       const ProgressCallback& report_progress, const StopCheck& stop,
                       const ByteProgressCallback& report_bytes)
{
    const QString key = normalize_format_key(archive_format);
    // The extension follows the normalised key, and the caller gets this path back because it may
    // differ from output_path.
    const QString output = ensure_archive_extension(output_path, key);
    if (key == QLatin1String("zip"))
        create_zip(source_paths, output, report_progress, stop, report_bytes);
    else
        _create_tar_archive(source_paths, output, key, report_progress, stop, report_bytes);
    return output;
}

}  // namespace zip_service
