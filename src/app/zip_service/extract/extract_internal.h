#pragma once

// The steps of extraction behind extract_archive, reachable by the tests.

#include "formats/detect.h"
#include "zip_service/codec/decoder.h"
#include "zip_service/contents.h"
#include "zip_service/progress.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace zip_service {

// Write: entries go below the output folder. Check: the same loops read, decode and judge every
// entry, with a check tree (check_tree.h) for the output tree, so nothing is written; the output
// folder is not looked at (so no link or file on disk can be in the way).
enum class ExtractMode { Write, Check };

// The normalised archive path; raises NotFoundError when it names no regular file.
QString _existing_archive(const QString& archive_path);

// Where an entry named member_name lands below base_directory; unsafe names raise InvalidInputError.
QString _safe_destination(const QString& base_directory, const QString& member_name);

// Whether a ZIP entry's external attributes mark it as a symbolic link.
bool _zip_member_is_symlink(std::uint32_t external_attributes);

// How the archives of one container are read. Each family builds one ArchiveEntry per entry
// from its records, and both its listing and its extraction take the entry's name and kind
// from it, so that a listing shows what extraction writes. compression: what detect_archive
// found around the container, so the file is not looked at twice.
struct ArchiveFamily {
    // Every entry's facts in the order extraction takes them; raises what extraction raises
    // for an archive it cannot read.
    void (*list)(const QString& archive_path, codec::Compression compression,
                 const std::function<void(const ArchiveEntry&)>& each);
    void (*extract)(const QString& archive_path, const QString& output_directory, codec::Compression compression,
                    const ProgressCallback& report_progress, const StopCheck& stop, ExtractMode mode,
                    const ByteProgressCallback& report_bytes);
};

// The one place that chooses by the kind of archive.
const ArchiveFamily& _archive_family(Container container);

void _list_zip_family(const QString& archive_path, codec::Compression compression,
                      const std::function<void(const ArchiveEntry&)>& each);
void _extract_zip_family(const QString& archive_path, const QString& output_directory, codec::Compression compression,
                         const ProgressCallback& report_progress, const StopCheck& stop, ExtractMode mode,
                         const ByteProgressCallback& report_bytes);
// Verifies the whole stream before the first member is shown.
void _list_tar_family(const QString& archive_path, codec::Compression compression,
                      const std::function<void(const ArchiveEntry&)>& each);
void _extract_tar_family(const QString& archive_path, const QString& output_directory, codec::Compression compression,
                         const ProgressCallback& report_progress, const StopCheck& stop, ExtractMode mode,
                         const ByteProgressCallback& report_bytes);

}  // namespace zip_service
