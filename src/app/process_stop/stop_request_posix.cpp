#include "process_stop/stop_request.h"

#include "stop_request_internal.h"

#include <csignal>
#include <initializer_list>
#include <fcntl.h>
#include <unistd.h>

namespace process_stop {

namespace {

// The self-pipe: the handler writes a byte, an event loop reads the other end.
int wake_read = -1;
int wake_write = -1;

extern "C" void on_stop_signal(int signal_number)
{
    request_stop(signal_number);
}

bool open_wake_pipe()
{
    int ends[2];
    if (::pipe(ends) != 0)
        return false;
    for (const int end : ends) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    wake_read = ends[0];
    wake_write = ends[1];
    return true;
}

}  // namespace

void wake_stop_watchers()
{
    if (wake_write >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] const ssize_t written = ::write(wake_write, &byte, 1);
    }
}

int stop_request_descriptor()
{
    return wake_read;
}

void install_stop_signal_handlers()
{
    if (wake_read < 0)
        open_wake_pipe();
    struct sigaction action { };
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // A second signal ends the process at once; calls the signal interrupts go on.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace process_stop
