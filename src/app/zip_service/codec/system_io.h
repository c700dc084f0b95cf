#pragma once

// The C runtime's read and write on a descriptor, which Windows spells with underscores and
// counts in unsigned ints: -1 with errno set on failure.

#include <cstddef>

namespace zip_service::codec {

long long system_read(int fd, void* buffer, std::size_t size);
long long system_write(int fd, const void* data, std::size_t size);

}  // namespace zip_service::codec
