#include "process_stop/stop_request.h"

#include "stop_request_internal.h"

#include <csignal>
#include <initializer_list>

namespace process_stop {

namespace {

extern "C" void on_stop_signal(int signal_number)
{
    // The C runtime resets the handler before calling it: a second signal ends the process.
    request_stop(signal_number);
}

}  // namespace

// The window learns of the end of the session from its own messages, on its own thread.
void wake_stop_watchers() { }

int stop_request_descriptor()
{
    return -1;
}

void install_stop_signal_handlers()
{
    // Ctrl+C and Ctrl+Break in a console; SIGTERM is never sent by Windows but can be raised.
    for (const int signal_number : {SIGINT, SIGBREAK, SIGTERM})
        std::signal(signal_number, on_stop_signal);
}

}  // namespace process_stop
