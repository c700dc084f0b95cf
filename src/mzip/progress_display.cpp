/*
 * Turns reports of percentages and bytes into progress text and hands it to the Write callback. On
 * a terminal, percent and bytes store their figures and call draw, which limits the redraws,
 * formats through line and covers the previous text. Elsewhere percent writes each value on its
 * own line and bytes only stores. One mutex guards the figures and the writing, as reports may
 * come from several threads.
 */
#include "progress_display.h"

#include <algorithm>
#include <chrono>

namespace mzip {

namespace {

// A terminal is redrawn at most this often; the last figures are always drawn.
constexpr std::int64_t kRedrawMs = 100;

std::int64_t steady_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// 75 -> "1:15", 3725 -> "1:02:05"
QByteArray clock_time(std::uint64_t seconds)
{
    const auto two = [](std::uint64_t value) { return QByteArray::number(qulonglong(value)).rightJustified(2, '0'); };
    if (seconds >= 3600)
        return QByteArray::number(qulonglong(seconds / 3600)) + ':' + two(seconds / 60 % 60) + ':' + two(seconds % 60);
    return QByteArray::number(qulonglong(seconds / 60)) + ':' + two(seconds % 60);
}

}  // namespace

QByteArray human_bytes(std::uint64_t bytes)
{
    if (bytes < 1024)
        return QByteArray::number(qulonglong(bytes)) + " B";
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // 5242880 bytes start as 5120 KiB and become "5.0 MiB" after one more division.
    while (value >= 1024.0 && unit + 1 < int(std::size(units))) {
        value /= 1024.0;
        ++unit;
    }
    return QByteArray::number(value, 'f', 1) + ' ' + units[unit];
}

ProgressDisplay::ProgressDisplay(bool terminal, Write write, Clock clock)
    : terminal_(terminal), write_(std::move(write)), clock_(clock ? std::move(clock) : Clock(steady_ms))
{
    // Time counts from construction, so the rate includes any work before the first report.
    started_ = clock_();
}

// Half of 2 MiB after 2000 ms gives "  50%  1.0 MiB of 2.0 MiB  512.0 KiB/s  0:02 left".
QByteArray ProgressDisplay::line(int percent, std::uint64_t done, std::uint64_t total, std::int64_t elapsed_ms)
{
    QByteArray text = QByteArray::number(std::clamp(percent, 0, 100)).rightJustified(4) + '%';
    if (total == 0 && done == 0)
        return text + "  " + clock_time(std::uint64_t(std::max<std::int64_t>(0, elapsed_ms)) / 1000);
    text += "  " + human_bytes(done);
    if (total > 0)
        text += " of " + human_bytes(total);
    // Half a second has to pass before a rate is shown; the test also keeps both divisions below
    // away from zero.
    if (elapsed_ms >= 500 && done > 0) {
        const double rate = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsed_ms);
        text += "  " + human_bytes(static_cast<std::uint64_t>(rate)) + "/s";
        // Also false for an unknown total of 0, where the unsigned subtraction would wrap.
        if (done < total)
            text +=
                "  " + clock_time(static_cast<std::uint64_t>(static_cast<double>(total - done) / rate + 0.5)) + " left";
    }
    return text;
}

void ProgressDisplay::percent(int value)
{
    // The lock is held while write_ runs, so the callback must not call back into this object.
    const std::lock_guard lock(mutex_);
    if (!terminal_) {
        write_(QByteArray::number(value) + '\n');
        return;
    }
    if (value == percent_)
        return;
    percent_ = value;
    draw(value >= 100);
}

void ProgressDisplay::bytes(std::uint64_t done, std::uint64_t total)
{
    const std::lock_guard lock(mutex_);
    // Capped so that a count running past the total cannot show more than 100 percent.
    done_ = total > 0 ? std::min(done, total) : done;
    total_ = total;
    if (terminal_)
        draw(false);
}

void ProgressDisplay::finish()
{
    const std::lock_guard lock(mutex_);
    // A width above zero means a line is still open. Resetting it makes a second call do nothing.
    if (terminal_ && drawn_width_ > 0) {
        draw(true);
        write_("\n");
        drawn_width_ = 0;
    }
}

// Expects the caller to hold mutex_. With now set, the redraw limit is passed over.
void ProgressDisplay::draw(bool now)
{
    const std::int64_t at = clock_();
    if (!now && drawn_at_ >= 0 && at - drawn_at_ < kRedrawMs)
        return;
    drawn_at_ = at;
    // Inside a large entry the bytes move while the entries' percentage stands still.
    int shown = std::max(percent_, 0);
    // The larger figure wins: 10 percent of the entries but 300 of 1000 bytes shows 30.
    if (total_ > 0 && shown < 100)
        shown = std::max(shown, static_cast<int>(static_cast<double>(done_) * 100.0 / static_cast<double>(total_)));
    QByteArray text = line(shown, done_, total_, at - started_);
    const qsizetype width = text.size();
    // Blanks cover what a longer line before left.
    if (width < drawn_width_)
        text += QByteArray(drawn_width_ - width, ' ');
    // Remembers the width without the blanks: 35 characters after 40 are padded by 5, and 35 is
    // kept for the next line.
    drawn_width_ = width;
    write_('\r' + text);
}

}  // namespace mzip
