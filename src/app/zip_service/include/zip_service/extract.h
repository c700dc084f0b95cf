#pragma once

#include "zip_service/progress.h"

#include <QString>

namespace zip_service {

// Unpacks a ZIP/JAR or TAR-family archive, recognised by content, into output_directory.
void extract_archive(const QString& archive_path, const QString& output_directory,
                     const ProgressCallback& report_progress = {}, const StopCheck& stop = {},
                     const ByteProgressCallback& report_bytes = {});

}  // namespace zip_service
