#pragma once

// mzip's --progress. On a terminal: one line drawn over itself, with the percentage, the bytes
// done of the total, the rate and the time left. Elsewhere: one percentage per line, as the
// service reports them, for a script to read.

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <mutex>

namespace mzip {

class ProgressDisplay {
public:
    using Write = std::function<void(const QByteArray&)>;
    using Clock = std::function<std::int64_t()>;  // milliseconds, never going back

    ProgressDisplay(bool terminal, Write write, Clock clock = {});

    // The service's percentage, after each entry.
    void percent(int value);
    // Content bytes done of the total (0: not known yet), as they pass; may come from any of the
    // job's threads.
    void bytes(std::uint64_t done, std::uint64_t total);
    // Ends a drawn line, so that what follows starts on a line of its own.
    void finish();

    // The line's text for these figures, without the carriage return; for the tests.
    static QByteArray line(int percent, std::uint64_t done, std::uint64_t total, std::int64_t elapsed_ms);

private:
    void draw(bool now);

    bool terminal_;
    Write write_;
    Clock clock_;
    std::mutex mutex_;
    std::int64_t started_ = 0;
    std::int64_t drawn_at_ = -1;
    qsizetype drawn_width_ = 0;
    int percent_ = -1;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
};

// 1536 -> "1.5 KiB"; bytes below 1 KiB as they are.
QByteArray human_bytes(std::uint64_t bytes);

}  // namespace mzip
