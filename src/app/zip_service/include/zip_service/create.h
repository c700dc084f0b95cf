#pragma once

#include "zip_service/progress.h"

#include <QString>
#include <QStringList>

namespace zip_service {

// Packs the sources into one archive of the given format through a part file; returns
// the output path after its extension was fitted to the format.
QString create_archive(const QStringList& source_paths, const QString& output_path, const QString& archive_format,
                       const ProgressCallback& report_progress = {}, const StopCheck& stop = {},
                       const ByteProgressCallback& report_bytes = {});

}  // namespace zip_service
