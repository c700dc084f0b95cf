#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// The window's client size and minimum on a screen: the wanted sizes where the window
// with its frame fits the available area, else the available area less the frame (the
// minimum gives way rather than push the status row off the screen).
struct WindowFit {
    QSize size;
    QSize minimum;
};

WindowFit fit_window_size(QSize wanted, QSize minimum, QRect available, QMargins frame);

// Where the frame's top-left goes so that the frame lies inside available, moved as
// little as possible (a frame larger than available keeps its top-left corner inside).
QPoint fit_window_position(QRect frame_geometry, QRect available);

class QWidget;

// Gives window the fitted size and minimum for available and moves its frame inside.
void apply_window_fit(QWidget* window, QSize wanted, QSize minimum, QRect available, QMargins frame);

// Fits a top-level window to its screen's available area now, with a guessed frame, and
// again with its real frame at its first exposure, once the window manager has framed it.
void fit_window_to_screen(QWidget* window, QSize wanted, QSize minimum);
