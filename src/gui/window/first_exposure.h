#pragma once

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

// Calls action once, when the top-level window is first exposed: shown, and on X11 framed
// and placed by the window manager, so its geometry and frame are final. At once when it
// already is. With at_the_latest, no later than that after this call even if the window is
// never exposed (started minimized, never shown, a window manager that does not map it).
// The action runs inside the exposure; one that opens a dialog defers itself.
void on_first_exposure(QWidget* window, std::function<void()> action,
                       std::optional<std::chrono::milliseconds> at_the_latest = std::nullopt);
