#include "system_io.h"

#include <unistd.h>

namespace zip_service::codec {

long long system_read(int fd, void* buffer, std::size_t size)
{
    return ::read(fd, buffer, size);
}

long long system_write(int fd, const void* data, std::size_t size)
{
    return ::write(fd, data, size);
}

}  // namespace zip_service::codec
