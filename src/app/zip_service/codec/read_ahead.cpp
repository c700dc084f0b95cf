/*
 * Passes buffers round between two threads: run() takes one from free_, fills it and queues it in
 * filled_, take() hands it to the caller, and give_back() returns it to free_. One mutex guards
 * both queues and the flags, and one condition variable signals every change. The source is read
 * outside the lock, so a slow read does not hold up the caller while filled pieces remain.
 */
#include "zip_service/codec/read_ahead.h"

namespace zip_service::codec {

ReadAhead::ReadAhead(std::unique_ptr<ByteSource> source, std::size_t piece_size, std::size_t pieces)
    : source_(std::move(source))
{
    for (std::size_t i = 0; i < pieces; ++i) {
        auto piece = std::make_unique<Piece>();
        piece->buffer.resize(piece_size);
        free_.push_back(std::move(piece));
    }
    thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The reader looks at stopping_ only between pieces, so this waits until the current piece is
    // full or the source ends or throws.
    thread_.join();
}

void ReadAhead::run()
{
    for (;;) {
        std::unique_ptr<Piece> piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
            if (stopping_)
                return;
            piece = std::move(free_.front());
            free_.pop_front();
        }
        // A piece is handed on only when full or at the end, so the caller sees few, large reads.
        std::exception_ptr error;
        bool ended = false;
        try {
            while (piece->size < piece->buffer.size()) {
                const std::size_t got =
                    source_->read(piece->buffer.data() + piece->size, piece->buffer.size() - piece->size);
                if (got == 0) {
                    ended = true;
                    break;
                }
                piece->size += got;
            }
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            // Bytes read before the end or an exception still go out: 100 bytes and then a throw
            // give a piece of 100, and the next take() throws.
            if (piece->size > 0)
                filled_.push_back(std::move(piece));
            error_ = error;
            ended_ = ended || error;
        }
        changed_.notify_all();
        if (ended || error)
            return;
    }
}

std::unique_ptr<ReadAhead::Piece> ReadAhead::take()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !filled_.empty() || ended_; });
    if (!filled_.empty()) {
        std::unique_ptr<Piece> piece = std::move(filled_.front());
        filled_.pop_front();
        return piece;
    }
    // Reached only with filled_ empty. ended_ and error_ are never cleared, so later calls end the
    // same way.
    if (error_)
        std::rethrow_exception(error_);
    auto end = std::make_unique<Piece>();
    return end;
}

void ReadAhead::give_back(std::unique_ptr<Piece> piece)
{
    // The end marker has no buffer and goes nowhere.
    if (!piece || piece->buffer.empty())
        return;
    // run() appends at size, so a stale value would make it skip the start of the buffer.
    piece->size = 0;
    {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(piece));
    }
    changed_.notify_all();
}

}  // namespace zip_service::codec
