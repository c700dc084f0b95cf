#pragma once

// What the codec asks of the system: the C runtime's read and write on a descriptor, which
// Windows spells with underscores and counts in unsigned ints (-1 with errno set on failure),
// and the cores this process may run on.

#include <cstddef>

namespace zip_service::codec {

long long system_read(int fd, void* buffer, std::size_t size);
long long system_write(int fd, const void* data, std::size_t size);

// The cores the process is allowed to run on (taskset, a job object's affinity), at least 1;
// every core of the machine where the system does not say.
unsigned usable_cores();

}  // namespace zip_service::codec
