#include "system_io.h"

#include <io.h>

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

}  // namespace zip_service::codec
