/*
 * Keeps the number of a requested stop signal, so that running work stops at its next progress
 * report and the process can then end by that signal.
 */
#include "zip_service/stop_request.h"

#include "common/stop_request_internal.h"

#include <csignal>

namespace zip_service {

namespace {

// A signal handler can only reach a plain global.
volatile std::sig_atomic_t requested_signal = 0;

}  // namespace

JobStopped::JobStopped() : Error(QStringLiteral("작업을 중단했습니다.")) { }

void request_stop(int signal_number)
{
    // Set before the wake-up, so that a woken watcher finds the number.
    requested_signal = signal_number;
    wake_stop_watchers();
}

int stop_signal()
{
    return requested_signal;
}

ProgressCallback stopping_on_request(ProgressCallback report)
{
    return [report = std::move(report)](int percent) {
        if (requested_signal != 0)
            throw JobStopped();
        if (report)
            report(percent);
    };
}

void end_as_requested()
{
    const int signal_number = requested_signal;
    if (signal_number == 0)
        return;
    // With a handler still installed, raise would run that instead.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace zip_service
