#pragma once

#include <QString>

namespace zip_service {

// The file holds a ZIP end-of-central-directory record, at its end or followed by a comment.
bool _is_zip_archive(const QString& archive_path);

// A TAR header block whose checksum matches (unsigned or, as old writers did, signed), or zeros.
bool _is_tar_first_block(const unsigned char* block);

}  // namespace zip_service
