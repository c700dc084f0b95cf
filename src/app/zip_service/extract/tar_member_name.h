#pragma once

// A TAR member's name as extraction writes it, from what libarchive gave and the header bytes
// the header walk saw.

#include "extract/tar_header_walk.h"

#include <QString>

struct archive_entry;

namespace zip_service {

// Where names are bytes, the name's own bytes: two members whose bytes differ stay two files.
// On Windows, UTF-16: a name stored as valid UTF-8 is read as UTF-8, as pax says and as TAR
// writers of the last decade write them; other bytes in the system's code page where they are
// text in it, else each byte as the character of its value.
QString tar_member_name(struct archive_entry* entry, const EntryHeader& header);

}  // namespace zip_service
