#pragma once

// Stopping a job because the process is asked to end: Ctrl+C, a desktop logging out
// (SIGTERM), a hang-up, or Windows ending the session. The job does not die half-way:
// given stop_requested as its StopCheck, it fails with StoppedError at its next entry or
// between two pieces of a long file, so it removes what a failed job removes (the part
// file), and the process then ends as the request said.

namespace process_stop {

// Takes SIGINT, SIGTERM and SIGHUP as stop requests (a second one ends the process at once)
// and ignores SIGXFSZ (a write past the file-size limit then fails with "File too large" and
// the job cleans up). Call once, first thing in main.
void install_stop_signal_handlers();

// Records a stop request as the signal would, for requests that come as messages (Windows'
// end of session). Safe inside a signal handler.
void request_stop(int signal_number);

// Whether a stop was requested: the StopCheck of every job of a process that installed the
// handlers. Safe on any thread.
bool stop_requested();

// A descriptor that becomes readable at each stop request, for an event loop to wake on;
// -1 where there is none (Windows, or before the handlers are installed).
int stop_request_descriptor();

// Ends the process as the stop request's signal would have, so that the caller sees why;
// returns at once when none came.
void end_as_requested();

}  // namespace process_stop
