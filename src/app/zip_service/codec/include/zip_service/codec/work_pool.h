#pragma once

// How the codec uses threads, for every encoder and decoder in it.
//
// Who owns which thread. Each codec object owns its threads: an encoder or a decoder its
// WorkPool, a ReadAhead its one reader. Nothing is shared between objects and nothing is
// global. A pool starts with the first job that may not run inline, so a small input
// starts no thread. The object's own methods, and the sink or source it was given, are
// called only on the caller's thread (a ReadAhead's source only on its reader); an object
// serves one caller at a time.
//
// What a job may touch. A job owns its input, moved into it, and hands its result back by
// value; the caller's thread takes results in the order the jobs were given. Beside that a
// job may use only what its owner made to be shared (DeflateCompressors, DeflateWalkers, the
// bzip2 encoder's scratch memory), declared before the job queue so that it outlives every job.
//
// How errors cross threads. A job's exception travels in its future and is thrown on the
// caller's thread when that job's turn comes, after the results before it. A ReadAhead
// keeps what its source threw and throws it from take() once the pieces read before it
// are taken. No exception ends a worker.
//
// Dropping an object mid-stream. The job queue is the object's last member, so it goes
// first: the queued jobs still run to their end (they own their data), the workers are
// joined, and only then go the members the jobs use. Nothing more reaches the sink.
//
// What bounds memory. A window of jobs in flight (two per thread and one more, or a
// number of bytes) whatever the input: Deflate pieces of 2 MiB (at most five on any number of
// cores), gzip members of 4 MiB (one per thread and one more), bzip2 chunks of at most 2 MB
// (with at most four blocks encoded at once, each with 5.4 MB of working memory at level 9,
// and two more waiting), one bzip2 block per
// decoding worker and one more, each kept to 2 MB of output while it waits (a longer one
// waits with its reader). A ReadAhead holds its fixed buffers; an xz stream may claim at
// most DecoderOptions::memory_limit.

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

// The thread count to use when the caller asked for 0 (one per core the process may use).
unsigned resolve_threads(unsigned requested);
// The same, never more than most: for jobs that each hold megabytes while they run, as every
// worker's allocator keeps what its jobs freed, so that memory grows with the workers.
unsigned resolve_threads(unsigned requested, unsigned most);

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
// Whether more jobs follow the one given: a stream's last job, with none before it in flight,
// is its only one, and is done at once on the calling thread without starting a pool.
enum class JobTurn { MoreFollow, Last };

template <class Result> class OrderedJobs {
public:
    OrderedJobs(unsigned threads, std::function<void(Result)> consume, JobWindow window = {})
        : threads_(resolve_threads(threads)),
          max_jobs_(window.jobs ? window.jobs : 2 * std::size_t {threads_} + 1),
          max_bytes_(window.bytes),
          consume_(std::move(consume))
    {
    }

    // job: any callable giving a Result. bytes: what the job holds until its result is
    // consumed, counted against the window.
    template <class Job> void run(Job job, JobTurn turn, std::size_t bytes = 0)
    {
        static_assert(std::is_same_v<std::invoke_result_t<Job&>, Result>, "a job gives the result its consumer takes");
        // Without a pool nothing is in flight, so the job's turn is now.
        if (threads_ == 1 || (turn == JobTurn::Last && !pool_)) {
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
