#include "system_io.h"

#include <algorithm>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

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
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace zip_service::codec
