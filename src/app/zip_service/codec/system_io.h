#pragma once

// The C runtime's read and write on a descriptor, which Windows spells with underscores and
// counts in unsigned ints: -1 with errno set on failure. And how many cores the process may run on.

#include <cstddef>

namespace zip_service::codec {

long long system_read(int fd, void* buffer, std::size_t size);
long long system_write(int fd, const void* data, std::size_t size);

// The cores this process may run on, at least 1: fewer than the machine has when it is held
// to some of them (taskset, a container's CPU set), where a worker per core of the machine
// would only queue and hold memory.
unsigned usable_cores();

}  // namespace zip_service::codec
