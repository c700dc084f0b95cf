#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zip_service {

// What the central directory says about one entry, beyond what the reader hands out.
struct ZipCentralRecord {
    std::uint64_t local_header_offset = 0;
    std::uint32_t external_attributes = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    bool has_unicode_path = false;  // Info-ZIP Unicode Path field (0x7075)
};

// Offset of the end-of-central-directory record, if the file has one.
std::optional<std::int64_t> find_zip_end_record(const QString& archive_path);

// The central directory's records sorted by local-header offset, one per local header: the
// entries as the seekable reader hands them out. Nothing when the directory cannot be read.
std::optional<std::vector<ZipCentralRecord>> read_zip_central_directory(const QString& archive_path);

}  // namespace zip_service
