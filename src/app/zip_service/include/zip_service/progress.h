#pragma once

#include "zip_service/errors.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zip_service {

// Receives a whole percentage after each entry; an empty function means nobody listens.
using ProgressCallback = std::function<void(int)>;

// Bytes of entry content done of the job's total (0 while the total is unknown), as they
// pass, for a display that moves inside a large entry; called from the job's own thread, an
// empty function means nobody listens.
using ByteProgressCallback = std::function<void(std::uint64_t done, std::uint64_t total)>;

// done / total in double precision, times 100, fraction dropped: 29 of 100 gives 28.
inline int progress_percent(std::size_t done, std::size_t total)
{
    const double share = static_cast<double>(done) / static_cast<double>(total == 0 ? 1 : total);
    return static_cast<int>(share * 100.0);
}

// Asked between entries and between the pieces of a long file whether the job should stop;
// an empty function means never. It may be called on any of the job's threads.
using StopCheck = std::function<bool()>;

// Raises StoppedError once the job was asked to stop.
inline void check_stop(const StopCheck& stop)
{
    if (stop && stop())
        throw StoppedError();
}

inline void report(const ProgressCallback& callback, int percent)
{
    if (callback)
        callback(percent);
}

}  // namespace zip_service
