#include "system_io.h"

#include <io.h>
#include <cstdint>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace zip_service::codec {

// Callers cap a call at 1 GiB, so the count fits the unsigned int the C runtime takes.
long long system_read(int fd, void* buffer, std::size_t size)
{
    return ::_read(fd, buffer, static_cast<unsigned>(size));
}

long long system_write(int fd, const void* data, std::size_t size)
{
    return ::_write(fd, data, static_cast<unsigned>(size));
}

unsigned usable_cores()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace zip_service::codec
