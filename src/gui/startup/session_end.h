#pragma once

class MainWindow;

// Ends the window cleanly when the session ends, as mzip does: a running job stops at its
// next entry and removes its part file, no message box waits for an answer, and the
// process ends. On Linux and macOS the request is a signal (SIGTERM at logout, SIGHUP,
// SIGINT; process_stop::install_stop_signal_handlers must have run); on Windows it is the
// end-of-session message. Platform code: session_end_posix.cpp / _win.cpp.
void end_with_the_session(MainWindow& window);
