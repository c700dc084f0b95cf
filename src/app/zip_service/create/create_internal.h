#pragma once

// Shared between the ZIP and TAR writers: preparation, the walk and the part file.

#include "create/source_list.h"
#include "zip_service/progress.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zip_service {

// Writes a ZIP archive to exactly output_path.
void create_zip(const QStringList& source_paths, const QString& output_path,
                const ProgressCallback& report_progress = {}, const StopCheck& stop = {},
                const ByteProgressCallback& report_bytes = {});

// Writes a TAR-family archive (format key tar, tgz, tar.gz, tbz2, tar.bz2).
void _create_tar_archive(const QStringList& source_paths, const QString& output_path, const QString& archive_format,
                         const ProgressCallback& report_progress = {}, const StopCheck& stop = {},
                         const ByteProgressCallback& report_bytes = {});

// The TAR entry list for normalised sources, leaving out files at excluded paths.
SourceList _collect_tar_entries(const QStringList& source_paths, const QStringList& excluded_paths);

// Normalised paths of one job, fixed before anything is written.
struct PreparedJob {
    QStringList sources;
    QString output;
    QString part;
    QStringList excluded;  // the output and its part file
};

// Normalises the paths, tests every source (missing, equal to the output, or the job's
// own part file) and creates the output's folder. same_as_output is the writer's text
// for a source that equals the output.
PreparedJob _prepare_job(const QStringList& source_paths, const QString& output_path, const QString& same_as_output);

// The sizes of the list's files, for a byte display; a file that cannot be read counts 0.
std::uint64_t _content_size(const SourceList& entries);

bool _is_excluded(const QString& path, const QStringList& excluded_paths);

// The ZIP lists: directory names (ending with "/", de-duplicated) and file entries.
struct ZipEntries {
    QList<QByteArray> directories;
    SourceList files;
};

ZipEntries _collect_zip_entries(const QStringList& source_paths, const QStringList& excluded_paths);

// Creates the part file (a leftover of an earlier job is removed first), runs write with a
// descriptor of it, which write closes, then renames the part file onto the output. Any
// failure removes the part file.
void _write_through_part_file(const QString& part, const QString& output, const std::function<void(int fd)>& write);

}  // namespace zip_service
