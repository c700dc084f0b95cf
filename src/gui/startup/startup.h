#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The first argument that names an existing regular file (links followed, relative to
// the working directory), as it was written; empty when there is none.
QString find_archive_argument(const QStringList& arguments);

class Dialogs;
class MainWindow;

// Once the window is on screen, or after a second at the latest (a window started minimized
// or hidden): for an archive argument its extraction at once, and the first-run offer after
// 350 ms, with the window as the dialogs' parent.
void schedule_startup_actions(MainWindow& window, const QStringList& arguments);

// The whole start-up: application object, style, main window, the two deferred actions,
// then the event loop. Returns the process's exit code; after a stop signal (a desktop
// logging out) the process ends by that signal once the running job has cleaned up.
int run_application(int argc, char** argv);

// The same with other dialogs, and an action run once the event loop runs (a test drives
// a real window process through them).
int run_application(int argc, char** argv, std::shared_ptr<Dialogs> dialogs,
                    const std::function<void(MainWindow&)>& started);
