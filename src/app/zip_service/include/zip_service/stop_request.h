#pragma once

// Stopping a job because the process is asked to end: Ctrl+C, a desktop logging out
// (SIGTERM), a hang-up, or Windows ending the session. The job does not die half-way: it
// stops at its next entry by failing with JobStopped, so it removes what a failed job
// removes (the part file), and the process then ends as the request said.

#include "zip_service/errors.h"
#include "zip_service/progress.h"

namespace zip_service {

class JobStopped : public Error {
public:
    JobStopped();
};

// Takes SIGINT, SIGTERM and SIGHUP as stop requests (a second one ends the process at once)
// and ignores SIGXFSZ (a write past the file-size limit then fails with "File too large" and
// the job cleans up). Call once, first thing in main.
void install_stop_signal_handlers();

// Records a stop request as the signal would, for requests that come as messages (Windows'
// end of session). Safe inside a signal handler.
void request_stop(int signal_number);

// The signal that asked to stop, or 0.
int stop_signal();

// A descriptor that becomes readable at each stop request, for an event loop to wake on;
// -1 where there is none (Windows, or before the handlers are installed).
int stop_request_descriptor();

// report, but throwing JobStopped at its next call once a stop was requested.
ProgressCallback stopping_on_request(ProgressCallback report);

// Ends the process as the stop request's signal would have, so that the caller sees why;
// returns at once when none came.
void end_as_requested();

}  // namespace zip_service
