#pragma once

// Looking into an archive without unpacking it: its entries, and whether extraction would
// succeed.

#include "zip_service/progress.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace zip_service {

struct ArchiveEntry {
    enum class Kind { File, Folder, Link, Other };
    Kind kind = Kind::File;
    // As extraction would write it: "/" between folders, bytes that are not UTF-8 kept as
    // decode_path keeps them.
    QString name;
    std::uint64_t size = 0;
    std::optional<std::uint64_t> compressed_size;  // where the archive records one (ZIP)
    std::int64_t mtime = 0;  // seconds since the epoch
    std::optional<unsigned> mode;  // permission bits, where the archive records them
    QString method;  // ZIP: the entry's method; TAR: the stream's compression
};

// Every entry in the order extraction takes them: the central directory's for ZIP, the
// archive's for TAR. Raises what extraction raises for an archive it cannot read.
void list_archive(const QString& archive_path, const std::function<void(const ArchiveEntry&)>& each);

// What a test went through.
struct TestSummary {
    std::size_t entries = 0;
};

// Reads everything that extraction reads and checks everything that it checks, and writes
// nothing: returns when extraction into a new folder would succeed, and raises the error
// that it would raise otherwise. A message that names the output folder names the one beside
// the archive that extraction makes by default.
TestSummary test_archive(const QString& archive_path, const ProgressCallback& report_progress = {},
                         const StopCheck& stop = {}, const ByteProgressCallback& report_bytes = {});

}  // namespace zip_service
