#include "startup/session_end.h"

#include "window/main_window.h"

#include "process_stop/stop_request.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <csignal>

// No min and max macros: they would break std::min and std::max in Qt's headers.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// Windows asks every top-level window whether the session may end (WM_QUERYENDSESSION),
// then tells it that it ends (WM_ENDSESSION) and ends the process as soon as that message
// has been handled.
class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(MainWindow& window) : window_(window) { }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            // The same request as a desktop's SIGTERM elsewhere: the job stops at its next entry.
            process_stop::request_stop(SIGTERM);
            window_.end_session();
        } else if (msg->message == WM_ENDSESSION && msg->wParam) {
            // Nothing runs after this message; the job's cleanup must happen while it is
            // handled. Windows waits some seconds before it reports a program that holds up
            // the end of the session.
            window_.wait_for_job(kCleanupWaitMs);
        }
        // Qt answers and handles both messages as well.
        return false;
    }

private:
    static constexpr int kCleanupWaitMs = 4000;
    MainWindow& window_;
};

}  // namespace

void end_with_the_session(MainWindow& window)
{
    auto* filter = new SessionEndFilter(window);
    QCoreApplication::instance()->installNativeEventFilter(filter);
    QObject::connect(&window, &QObject::destroyed, [filter] {
        QCoreApplication::instance()->removeNativeEventFilter(filter);
        delete filter;
    });
}
