/*
 * Runs a callback once, either at once for a window that is already exposed or through an
 * ExposureWatch that filters the window's events. The watch moves from the widget to its native
 * window, and the first of exposure and deadline ends it. It is a child of the widget, so it goes
 * with it and the action then never runs.
 */
#include "window/first_exposure.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// Watches the widget until its native window exists (the first show), then that window
// until it is exposed; with a deadline, also a timer.
class ExposureWatch : public QObject {
public:
    ExposureWatch(QWidget* window, std::function<void()> action, std::optional<std::chrono::milliseconds> deadline)
        : QObject(window), window_(window), action_(std::move(action))
    {
        window_->installEventFilter(this);
        if (window_->windowHandle())
            window_->windowHandle()->installEventFilter(this);
        if (deadline)
            QTimer::singleShot(*deadline, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Looked up at each event, because the native window may not exist when the watch is made.
        QWindow* handle = window_->windowHandle();
        if (watched == window_ && event->type() == QEvent::Show && handle) {
            handle->removeEventFilter(this);
            handle->installEventFilter(this);
        } else if (handle && watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
            run();
        }
        // The events are only observed; true would keep them from the window.
        return false;
    }

private:
    // Once, whichever comes first.
    void run()
    {
        if (!action_)
            return;
        window_->removeEventFilter(this);
        if (QWindow* handle = window_->windowHandle())
            handle->removeEventFilter(this);
        // Emptying action_ first makes a nested or later run() return at the check above. The
        // local copy also stays valid if the action destroys the window and this watch with it.
        const std::function<void()> action = std::exchange(action_, nullptr);
        deleteLater();
        action();
    }

    QWidget* window_;
    std::function<void()> action_;
};

}  // namespace

void on_first_exposure(QWidget* window, std::function<void()> action,
                       std::optional<std::chrono::milliseconds> at_the_latest)
{
    if (window->windowHandle() && window->windowHandle()->isExposed()) {
        action();
        return;
    }
    new ExposureWatch(window, std::move(action), at_the_latest);
}
