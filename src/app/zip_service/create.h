#pragma once

#include "progress.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace zip_service {

// Packs the sources into one archive of the given format through a part file; returns
// the output path after its extension was fitted to the format.
QString create_archive(const QStringList& source_paths, const QString& output_path,
                       const QString& archive_format, const ProgressCallback& report_progress = {});

// Writes a ZIP archive to exactly output_path.
void create_zip(const QStringList& source_paths, const QString& output_path,
                const ProgressCallback& report_progress = {});

// Writes a TAR-family archive (format key tar, tgz, tar.gz, tbz2, tar.bz2).
void _create_tar_archive(const QStringList& source_paths, const QString& output_path,
                         const QString& archive_format, const ProgressCallback& report_progress = {});

struct TarEntry {
    QString path;        // on disk
    QString entry_name;  // inside the archive, without a trailing "/"
};

// The TAR entry list for normalised sources, leaving out files at excluded paths.
std::vector<TarEntry> _collect_tar_entries(const QStringList& source_paths, const QStringList& excluded_paths);

}  // namespace zip_service
