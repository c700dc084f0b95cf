#pragma once

// Closing a C runtime file descriptor, which Windows spells _close.

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zip_service {

inline int close_descriptor(int descriptor)
{
#ifdef _WIN32
    return ::_close(descriptor);
#else
    return ::close(descriptor);
#endif
}

}  // namespace zip_service
