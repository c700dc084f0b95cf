#pragma once

#include <functional>

class QWidget;

// Calls action once, when the top-level window is first exposed: shown, and on X11 framed
// and placed by the window manager, so its geometry and frame are final. At once when it
// already is. The action runs inside the exposure; one that opens a dialog defers itself.
void on_first_exposure(QWidget* window, std::function<void()> action);
