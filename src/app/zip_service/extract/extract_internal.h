#pragma once

// The steps of extraction behind extract_archive, reachable by the tests.

#include "zip_service/codec/decoder.h"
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

void _extract_zip_family(const QString& archive_path, const QString& output_directory,
                         const ProgressCallback& report_progress, const StopCheck& stop = {},
                         ExtractMode mode = ExtractMode::Write, const ByteProgressCallback& report_bytes = {});
// compression: what detect_archive found, so the file is not tested twice.
void _extract_tar_family(const QString& archive_path, const QString& output_directory,
                         const ProgressCallback& report_progress, codec::Compression compression,
                         const StopCheck& stop = {}, ExtractMode mode = ExtractMode::Write,
                         const ByteProgressCallback& report_bytes = {});

struct TarMemberFacts;

// Reads a TAR-family archive's member list, verifying the whole stream, and shows each
// member's facts in archive order; returns the number of members.
std::size_t _read_tar_members(const QString& archive_path, codec::Compression compression,
                              const std::function<void(const TarMemberFacts&)>& each);

}  // namespace zip_service
