#pragma once

// Counts a job's content bytes for its ByteProgressCallback, on the job's own thread.

#include "zip_service/progress.h"

#include <cstdint>

namespace zip_service {

class ByteMeter {
public:
    // measure_total gives the job's content bytes, 0 while unknown (and so reported); it runs
    // only when somebody listens, since it may read the whole source list or directory once more.
    template <typename Measure> ByteMeter(const ByteProgressCallback& report, Measure&& measure_total) : report_(report)
    {
        if (report_)
            total_ = measure_total();
    }

    void add(std::uint64_t bytes)
    {
        if (!report_ || bytes == 0)
            return;
        done_ += bytes;
        report_(done_, total_ == 0 || total_ > done_ ? total_ : done_);
    }

private:
    const ByteProgressCallback& report_;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
};

}  // namespace zip_service
