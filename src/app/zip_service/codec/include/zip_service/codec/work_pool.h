#pragma once

#include <condition_variable>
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

// Jobs run on workers, results handed to consume() in the order the jobs were
// given, on the caller's thread. At most a few results wait at once, so memory
// stays bounded whatever the input. The pool starts with the first job that is
// not allowed to run inline, so a small input never starts a thread.
template <class Result> class OrderedJobs {
public:
    OrderedJobs(unsigned threads, std::function<void(Result)> consume)
        : threads_(resolve_threads(threads)), consume_(std::move(consume))
    {
    }

    void run(std::function<Result()> job, bool small)
    {
        if (threads_ == 1 || (small && !pool_)) {
            drain();
            consume_(job());
            return;
        }
        if (!pool_)
            pool_ = std::make_unique<WorkPool>(threads_);
        // Room for every worker plus finished results waiting to be consumed.
        while (in_flight_.size() > 2 * std::size_t {threads_})
            consume_front();
        in_flight_.push_back(pool_->submit(std::move(job)));
    }

    void drain()
    {
        while (!in_flight_.empty())
            consume_front();
    }

private:
    void consume_front()
    {
        Result result = in_flight_.front().get();
        in_flight_.pop_front();
        consume_(std::move(result));
    }

    unsigned threads_;
    std::function<void(Result)> consume_;
    // Jobs own their data, so the pool may finish queued ones after the
    // futures are gone, as it does when an encoder is dropped after an error.
    std::unique_ptr<WorkPool> pool_;
    std::deque<std::future<Result>> in_flight_;
};

}  // namespace zip_service::codec
