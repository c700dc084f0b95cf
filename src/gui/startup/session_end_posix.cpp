#include "startup/session_end.h"

#include "window/main_window.h"

#include "process_stop/stop_request.h"

#include <QSocketNotifier>

#include <unistd.h>

void end_with_the_session(MainWindow& window)
{
    const int descriptor = process_stop::stop_request_descriptor();
    if (descriptor < 0)
        return;
    // The signal handler only records the request and writes a byte; the window hears of it
    // here, on its own thread, from the event loop.
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, descriptor] {
        char bytes[16];
        while (::read(descriptor, bytes, sizeof bytes) > 0) { }
        window.end_session();
    });
}
