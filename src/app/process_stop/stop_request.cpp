#include "process_stop/stop_request.h"

#include "stop_request_internal.h"

#include <csignal>

namespace process_stop {

namespace {

// A signal handler can only reach a plain global.
volatile std::sig_atomic_t requested_signal = 0;

}  // namespace

void request_stop(int signal_number)
{
    requested_signal = signal_number;
    wake_stop_watchers();
}

bool stop_requested()
{
    return requested_signal != 0;
}

void end_as_requested()
{
    const int signal_number = requested_signal;
    if (signal_number == 0)
        return;
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace process_stop
