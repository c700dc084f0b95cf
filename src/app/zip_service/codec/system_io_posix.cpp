/*
 * Thin POSIX calls: short counts and EINTR reach the caller unhandled.
 */
#include "system_io.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace zip_service::codec {

long long system_read(int fd, void* buffer, std::size_t size)
{
    return ::read(fd, buffer, size);
}

long long system_write(int fd, const void* data, std::size_t size)
{
    return ::write(fd, data, size);
}

unsigned usable_cores()
{
#if defined(__linux__)
    cpu_set_t set;
    // Fails if the kernel's CPU mask is larger than cpu_set_t; the count below then serves.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
    // hardware_concurrency may return 0 when unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace zip_service::codec
