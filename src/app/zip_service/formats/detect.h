#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace zip_service {

// The file holds a ZIP end-of-central-directory record, at its end or followed by a comment.
bool _is_zip_archive(const QString& archive_path);

// Where that record starts: first as the file's last 22 bytes with no comment, then as the
// last signature within the last 65,557 bytes with the whole record present.
std::optional<std::uint64_t> zip_end_record_offset(int fd, std::uint64_t size);

// A TAR header block whose checksum matches (unsigned or, as old writers did, signed), or zeros.
bool _is_tar_first_block(const unsigned char* block);

}  // namespace zip_service
