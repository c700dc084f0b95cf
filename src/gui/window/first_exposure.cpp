#include "window/first_exposure.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// Watches the widget until its native window exists (the first show), then that window
// until it is exposed.
class ExposureWatch : public QObject {
public:
    ExposureWatch(QWidget* window, std::function<void()> action)
        : QObject(window), window_(window), action_(std::move(action))
    {
        window_->installEventFilter(this);
        if (window_->windowHandle())
            window_->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* handle = window_->windowHandle();
        if (watched == window_ && event->type() == QEvent::Show && handle) {
            handle->removeEventFilter(this);
            handle->installEventFilter(this);
        } else if (handle && watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
            window_->removeEventFilter(this);
            handle->removeEventFilter(this);
            const std::function<void()> action = std::move(action_);
            deleteLater();
            action();
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> action_;
};

}  // namespace

void on_first_exposure(QWidget* window, std::function<void()> action)
{
    if (window->windowHandle() && window->windowHandle()->isExposed()) {
        action();
        return;
    }
    new ExposureWatch(window, std::move(action));
}
