/*
 * Fits a window and its frame into the screen's available area. fit_window_size and
 * fit_window_position are pure calculations, apply_window_fit puts their results on a widget, and
 * fit_window_to_screen does so now and again at the first exposure.
 */
#include "window/window_fit.h"

#include "window/first_exposure.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

WindowFit fit_window_size(QSize wanted, QSize minimum, QRect available, QMargins frame)
{
    // At least one pixel is left, even where the frame is larger than the area.
    const QSize room(std::max(available.width() - frame.left() - frame.right(), 1),
                     std::max(available.height() - frame.top() - frame.bottom(), 1));
    // With 1016 × 564 of room, a wanted 1080 × 720 and a minimum of 900 × 620 become 1016 × 564
    // and 900 × 564.
    const QSize fitted_minimum = minimum.boundedTo(room);
    return {wanted.boundedTo(room).expandedTo(fitted_minimum), fitted_minimum};
}

QPoint fit_window_position(QRect frame_geometry, QRect available)
{
    // QRect::right() is left + width - 1, hence the + 1. In an area 1920 wide from 0, a frame 1000
    // wide at x = 1200 moves to 920. The inner max keeps the upper bound from falling below the
    // lower, which std::clamp requires.
    const int x = std::clamp(frame_geometry.x(), available.left(),
                             std::max(available.left(), available.right() + 1 - frame_geometry.width()));
    const int y = std::clamp(frame_geometry.y(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - frame_geometry.height()));
    return {x, y};
}

namespace {

// Until a window manager has framed the window its frame is unknown; a common title bar
// keeps the first guess close, so the correction at the first exposure is rarely seen.
constexpr QMargins kGuessedFrame(4, 32, 4, 4);

}  // namespace

void apply_window_fit(QWidget* window, QSize wanted, QSize minimum, QRect available, QMargins frame)
{
    const WindowFit fit = fit_window_size(wanted, minimum, available, frame);
    // The minimum goes first, since an older, larger one would hold the resize back.
    window->setMinimumSize(fit.minimum);
    window->resize(fit.size);
    const QRect frame_geometry(window->pos(), fit.size.grownBy(frame));
    // A window neither shown nor moved yet is left for the window manager to place.
    if (window->isVisible() || window->testAttribute(Qt::WA_Moved))
        window->move(fit_window_position(frame_geometry, available));
}

void fit_window_to_screen(QWidget* window, QSize wanted, QSize minimum)
{
    const QScreen* screen = window->screen();
    if (screen)
        apply_window_fit(window, wanted, minimum, screen->availableGeometry(), kGuessedFrame);
    // The screen is asked for again at exposure, as the window may have appeared on another one.
    on_first_exposure(window, [window, wanted, minimum] {
        if (const QScreen* exposed_on = window->screen())
            apply_window_fit(window, wanted, minimum, exposed_on->availableGeometry(),
                             window->windowHandle()->frameMargins());
    });
}
