#include "zip_service/codec/work_pool.h"

#include "system_io.h"

#include <algorithm>

namespace zip_service::codec {

WorkPool::WorkPool(unsigned threads)
{
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { work(); });
}

WorkPool::~WorkPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

void WorkPool::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Jobs still queued at shutdown are run: their futures may be waited on.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // submit() wraps jobs in a packaged_task, which stores an exception in the future instead
        // of letting it end this thread.
        job();
    }
}

unsigned resolve_threads(unsigned requested)
{
    // A process held to some cores runs as many threads as it has cores, not one for each
    // core of the machine taking turns on them.
    return requested ? requested : usable_cores();
}

unsigned resolve_threads(unsigned requested, unsigned most)
{
    return std::min(resolve_threads(requested), most);
}

}  // namespace zip_service::codec
