#pragma once

// Counts a job's content bytes for its ByteProgressCallback, on the job's own thread.

#include "zip_service/progress.h"

#include <cstdint>

namespace zip_service {

class ByteMeter {
public:
    ByteMeter() = default;
    // total: the job's content bytes, 0 while unknown.
    ByteMeter(const ByteProgressCallback& report, std::uint64_t total) : report_(&report), total_(total) { }

    // Whether anybody listens: a job measures its total only then.
    bool listening() const { return report_ && *report_; }
    void set_total(std::uint64_t total) { total_ = total; }
    void add(std::uint64_t bytes)
    {
        if (!listening() || bytes == 0)
            return;
        done_ += bytes;
        (*report_)(done_, total_ > done_ ? total_ : done_);
    }

private:
    const ByteProgressCallback* report_ = nullptr;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
};

}  // namespace zip_service
