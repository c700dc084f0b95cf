#pragma once

// A file that minizip writes through our own callbacks: it is the file we opened (never
// reopened through a link or by a narrow name on Windows), and a failing call keeps its
// errno for the message.

#include <minizip/ioapi.h>

#include <cstdint>
#include <cstdio>

namespace zip_service {

struct MinizipFile {
    FILE* file = nullptr;
    int failed_errno = 0;
};

// Callbacks for zipOpen2_64 over file.file; closing stays with the owner,
// which must see the result of the final flush.
zlib_filefunc64_def minizip_functions(MinizipFile& file);

std::uint64_t file_position(FILE* file);
// Seeks to an absolute offset; false on failure.
bool seek_to(FILE* file, std::uint64_t offset);

}  // namespace zip_service
