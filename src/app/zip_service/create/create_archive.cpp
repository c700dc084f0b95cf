#include "zip_service/create.h"

#include "create/create_internal.h"
#include "zip_service/errors.h"
#include "common/system_error.h"
#include "zip_service/formats.h"
#include "zip_service/paths.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zip_service {

namespace {

// A directory at the part file's path is not ours to delete: unlink refuses it.
void remove_file(const QString& path)
{
#ifdef _WIN32
    std::error_code error;
    const std::filesystem::path target = to_fs_path(path);
    if (std::filesystem::is_directory(std::filesystem::symlink_status(target, error)))
        throw_file_system_error(std::make_error_code(std::errc::is_a_directory), path);
    std::filesystem::remove(target, error);
    if (error)
        throw_file_system_error(error, path);
#else
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw_file_system_error(errno, path);
#endif
}

void remove_quietly(const QString& path)
{
    std::error_code ignored;
    std::filesystem::remove(to_fs_path(path), ignored);
}

}  // namespace

int _create_part_file(const QString& part)
{
#ifdef _WIN32
    const int fd = ::_wopen(reinterpret_cast<const wchar_t*>(part.utf16()),
                            _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    // The leftover is gone by now; O_EXCL keeps a link planted meanwhile from redirecting the write.
    const int fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    if (fd < 0)
        throw_file_system_error(errno, part);
    return fd;
}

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
    job.excluded = {job.output, job.part};
    job.sources.reserve(source_paths.size());
    for (const QString& source : source_paths)
        job.sources << normalize_path(source);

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

void _write_through_part_file(const QString& part, const QString& output, const std::function<void()>& write)
{
    remove_file(part);
    try {
        write();
        std::error_code error;
        std::filesystem::rename(to_fs_path(part), to_fs_path(output), error);
        if (error)
            throw_file_system_error(error, output);
    } catch (...) {
        remove_quietly(part);
        throw;
    }
}

QString create_archive(const QStringList& source_paths, const QString& output_path, const QString& archive_format,
                       const ProgressCallback& report_progress)
{
    const QString key = normalize_format_key(archive_format);
    const QString output = ensure_archive_extension(output_path, key);
    if (key == QLatin1String("zip"))
        create_zip(source_paths, output, report_progress);
    else
        _create_tar_archive(source_paths, output, key, report_progress);
    return output;
}

}  // namespace zip_service
