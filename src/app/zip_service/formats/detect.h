#pragma once

#include "zip_service/formats.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zip_service {

// What content detection found, in the words of the format table.
struct ArchiveKind {
    Container container = Container::Zip;
    codec::Compression compression = codec::Compression::None;
};

// Opens the archive once and looks at its content: a ZIP end-of-central-directory record
// (at the file's end or before a comment) first, then a first 512-byte block that is a TAR
// header or zeros, under the compression the first bytes name and then under none.
// UnsupportedArchiveError when nothing fits; FileSystemError when the file cannot be opened;
// ArchiveLibraryError for a file that starts as a ZIP archive but has no end record (cut
// short), and for a compressed stream that asks for more memory than decoding may take,
// which is a TAR archive refused rather than no TAR archive.
ArchiveKind detect_archive(const QString& archive_path);

// Where that record starts: first as the file's last 22 bytes with no comment, then as the
// last signature within the last 65,557 bytes with the whole record present.
std::optional<std::uint64_t> zip_end_record_offset(int fd, std::uint64_t size);

}  // namespace zip_service
