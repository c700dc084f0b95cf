#pragma once

// Shared between the ZIP and TAR writers: preparation, the walk and the part file.

#include "zip_service/progress.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zip_service {

// Writes a ZIP archive to exactly output_path.
void create_zip(const QStringList& source_paths, const QString& output_path,
                const ProgressCallback& report_progress = {});

// Writes a TAR-family archive (format key tar, tgz, tar.gz, tbz2, tar.bz2).
void _create_tar_archive(const QStringList& source_paths, const QString& output_path, const QString& archive_format,
                         const ProgressCallback& report_progress = {});

// One file or folder to store: where it is on disk and its name inside the archive.
struct SourceEntry {
    QString path;  // on disk
    QString entry_name;  // inside the archive, without a trailing "/"
};

// The TAR entry list for normalised sources, leaving out files at excluded paths.
std::vector<SourceEntry> _collect_tar_entries(const QStringList& source_paths, const QStringList& excluded_paths);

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

bool _is_excluded(const QString& path, const QStringList& excluded_paths);

// The ZIP lists: directory names (ending with "/", de-duplicated) and file entries.
struct ZipEntries {
    QStringList directories;
    std::vector<SourceEntry> files;
};

ZipEntries _collect_zip_entries(const QStringList& source_paths, const QStringList& excluded_paths);

// Creates the part file for writing (a descriptor); never through a link, never an
// existing file. Raises FileSystemError.
int _create_part_file(const QString& part);

// Removes a leftover part file, runs write (which fills the part file), then renames
// the part file onto the output. Any failure in write or the rename removes the part file.
void _write_through_part_file(const QString& part, const QString& output, const std::function<void()>& write);

}  // namespace zip_service
