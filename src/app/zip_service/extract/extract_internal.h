#pragma once

// The steps of extraction behind extract_archive, reachable by the tests.

#include "zip_service/codec/decoder.h"
#include "zip_service/progress.h"

#include <QString>

#include <cstdint>

namespace zip_service {

// Where an entry named member_name lands below base_directory; unsafe names raise InvalidInputError.
QString _safe_destination(const QString& base_directory, const QString& member_name);

// Whether a ZIP entry's external attributes mark it as a symbolic link.
bool _zip_member_is_symlink(std::uint32_t external_attributes);

void _extract_zip_family(const QString& archive_path, const QString& output_directory,
                         const ProgressCallback& report_progress, const StopCheck& stop = {});
// compression: what the TAR test found (tar_compression), so the file is not tested twice.
void _extract_tar_family(const QString& archive_path, const QString& output_directory,
                         const ProgressCallback& report_progress, codec::Compression compression,
                         const StopCheck& stop = {});

}  // namespace zip_service
