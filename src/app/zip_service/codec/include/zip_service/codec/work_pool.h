#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace zip_service::codec {

// A fixed set of threads working through jobs in the order given. Owned by one
// encoder or decoder, never shared, so a codec object has no global state.
class WorkPool {
public:
    explicit WorkPool(unsigned threads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The job's result or exception arrives through the future.
    template <class F> auto submit(F job) -> std::future<std::invoke_result_t<F>>
    {
        auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(job));
        auto result = task->get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.emplace_back([task] { (*task)(); });
        }
        wake_.notify_one();
        return result;
    }

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The thread count to use when the caller asked for 0 (one per core).
unsigned resolve_threads(unsigned requested);

// How much may be in flight at once: jobs given and not yet consumed, and the bytes they
// declared. Results queue behind the oldest job, so the window is what lets the other
// workers go on while one job takes long.
struct JobWindow {
    std::size_t jobs = 0;  // 0: two per thread and one more
    std::size_t bytes = 0;  // 0: jobs are not counted by size
};

// Jobs run on workers, results handed to consume() in the order the jobs were
// given, on the caller's thread. At most a window of results waits at once, so
// memory stays bounded whatever the input. The pool starts with the first job
// that is not allowed to run inline, so a small input never starts a thread.
template <class Result> class OrderedJobs {
public:
    OrderedJobs(unsigned threads, std::function<void(Result)> consume, JobWindow window = {})
        : threads_(resolve_threads(threads)),
          max_jobs_(window.jobs ? window.jobs : 2 * std::size_t {threads_} + 1),
          max_bytes_(window.bytes),
          consume_(std::move(consume))
    {
    }

    // bytes: what the job holds until its result is consumed, counted against the window.
    void run(std::function<Result()> job, bool small, std::size_t bytes = 0)
    {
        // Without a pool nothing is in flight, so the job's turn is now.
        if (threads_ == 1 || (small && !pool_)) {
            consume_(job());
            return;
        }
        if (!pool_)
            pool_ = std::make_unique<WorkPool>(threads_);
        while (!in_flight_.empty() &&
               (in_flight_.size() >= max_jobs_ || (max_bytes_ && bytes_in_flight_ + bytes > max_bytes_)))
            consume_front();
        in_flight_.push_back({pool_->submit(std::move(job)), bytes});
        bytes_in_flight_ += bytes;
    }

    void drain()
    {
        while (!in_flight_.empty())
            consume_front();
    }

private:
    struct InFlight {
        std::future<Result> result;
        std::size_t bytes;
    };

    void consume_front()
    {
        InFlight front = std::move(in_flight_.front());
        in_flight_.pop_front();
        bytes_in_flight_ -= front.bytes;
        consume_(front.result.get());
    }

    unsigned threads_;
    std::size_t max_jobs_;
    std::size_t max_bytes_;
    std::function<void(Result)> consume_;
    // Jobs own their data, so the pool may finish queued ones after the
    // futures are gone, as it does when an encoder is dropped after an error.
    std::unique_ptr<WorkPool> pool_;
    std::deque<InFlight> in_flight_;
    std::size_t bytes_in_flight_ = 0;
};

}  // namespace zip_service::codec
