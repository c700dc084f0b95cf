// A real window process for test_session_end: the application's own start-up, with scripted
// dialogs in place of the user.
//   window_job idle                              the window, waiting
//   window_job compress FILTER OUTPUT SOURCE...  the window, packing SOURCEs into OUTPUT
//                                                with the save dialog's FILTER chosen
// Prints "started" once the event loop runs (and the job, if any, has been started).

#include "startup/startup.h"
#include "support/scripted_dialogs.h"
#include "window/main_window.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    auto dialogs = std::make_shared<ScriptedDialogs>();
    // What the window would have shown, for the test's log.
    dialogs->on_call = [](const DialogCall& call) {
        std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(call.kind), qPrintable(call.title), qPrintable(call.text));
    };
    QStringList sources;
    if (arguments.value(0) == QLatin1String("compress") && arguments.size() >= 4) {
        dialogs->save_answers.enqueue({arguments.at(2), arguments.at(1)});
        sources = arguments.mid(3);
    }
    // The window sees no arguments of its own: a source is an existing file and would be
    // taken for an archive to extract.
    int window_argc = 1;
    return run_application(window_argc, argv, dialogs, [sources](MainWindow& window) {
        if (!sources.isEmpty()) {
            window.add_paths(sources);
            window.compress_items();
        }
        std::printf("started\n");
        std::fflush(stdout);
    });
}
