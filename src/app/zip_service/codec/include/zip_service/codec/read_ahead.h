#pragma once

#include "zip_service/codec/byte_stream.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace zip_service::codec {

// Reads a source on a thread of its own into a few fixed buffers, so that
// decoding runs while the caller parses and writes what came before. The
// caller takes filled pieces in order and hands each back when it no longer
// looks at it; memory is the buffers and nothing else, however far the
// reading thread could get ahead.
class ReadAhead {
public:
    struct Piece {
        std::vector<std::uint8_t> buffer;
        std::size_t size = 0;
        std::span<const std::uint8_t> bytes() const { return {buffer.data(), size}; }
    };

    // pieces must leave the reader at least one buffer beyond those the caller keeps.
    ReadAhead(std::unique_ptr<ByteSource> source, std::size_t piece_size, std::size_t pieces);
    // Stops the reader after the read it is in, without waiting for the source's end.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next piece in order; an empty one at the end, and again on every later call.
    // What the source threw is thrown here, once the pieces read before it are taken.
    std::unique_ptr<Piece> take();
    void give_back(std::unique_ptr<Piece> piece);

private:
    void run();

    std::unique_ptr<ByteSource> source_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Piece>> free_;
    std::deque<std::unique_ptr<Piece>> filled_;
    std::exception_ptr error_;
    bool ended_ = false;
    bool stopping_ = false;
    // Last: the reader starts once everything it touches exists.
    std::thread thread_;
};

}  // namespace zip_service::codec
