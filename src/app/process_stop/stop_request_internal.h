#pragma once

namespace process_stop {

// Tells an event loop watching stop_request_descriptor() that a request came; safe inside a
// signal handler. Platform code (stop_request_posix.cpp / _win.cpp).
void wake_stop_watchers();

}  // namespace process_stop
