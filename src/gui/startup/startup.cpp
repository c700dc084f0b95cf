#include "startup/startup.h"

#include "dialogs/dialogs.h"
#include "startup/first_run_prompt.h"
#include "window/first_exposure.h"
#include "window/main_window.h"
#include "window/resources.h"
#include "startup/session_end.h"
#include "startup/translations.h"
#include "styles/styles.h"

#include "process_stop/stop_request.h"
#include "zip_service/utf8_locale.h"

#include "morvane_version.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>

namespace {

// A window manager maps and places a new window well within this.
constexpr std::chrono::milliseconds kLongestWaitForTheWindow {1000};

}  // namespace

QString find_archive_argument(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (!argument.isEmpty() && QFileInfo(argument).isFile())
            return argument;
    }
    return QString();
}

int run_application(int argc, char** argv)
{
    return run_application(argc, argv, std::make_shared<QtDialogs>(), nullptr);
}

int run_application(int argc, char** argv, std::shared_ptr<Dialogs> dialogs,
                    const std::function<void(MainWindow&)>& started)
{
    // Before anything else: a logout's SIGTERM then stops a job cleanly instead of killing
    // the process with its part file left behind.
    process_stop::install_stop_signal_handlers();
    QApplication app(argc, argv);
    // Qt set the locale from the environment; libarchive needs UTF-8 names even under "C".
    zip_service::ensure_utf8_locale();
    const Resources resources = locate_resources(QCoreApplication::applicationDirPath());
    install_qt_korean_translation(QCoreApplication::applicationDirPath());

    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    styles::apply_light_palette(app);
    QApplication::setApplicationName(QStringLiteral("MorvaneZIP"));
    QApplication::setOrganizationName(QStringLiteral("Morvane"));
    // Wayland compositors and X11 docks find the desktop entry (name, icon) by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(MORVANE_APP_ID));
    if (QFileInfo::exists(resources.app_icon()))
        QApplication::setWindowIcon(QIcon(resources.app_icon()));
    app.setStyleSheet(styles::APP_STYLE);

    int status = 0;
    {
        MainWindow window(resources, std::move(dialogs));
        end_with_the_session(window);
        window.show();
        schedule_startup_actions(window, QApplication::arguments().mid(1));
        if (started)
            QTimer::singleShot(0, &window, [&window, &started] { started(window); });
        status = QApplication::exec();
        // The window goes here, and with it the runner, which waits for a job's thread.
    }
    // Ended by a stop signal: the job has cleaned up; end as the signal would have.
    process_stop::end_as_requested();
    return status;
}

void schedule_startup_actions(MainWindow& window, const QStringList& arguments)
{
    MainWindow* target = &window;
    const QString archive = find_archive_argument(arguments);
    // A dialog opened before the window manager has placed the window is centred on a
    // window that is not there yet: both actions wait for the window to be on screen, but
    // not for ever, since a window started minimized is not exposed until the user restores it.
    on_first_exposure(
        target,
        [target, archive] {
            QTimer::singleShot(350, target, [target] { offer_windows_default_app_setup(target->dialogs(), target); });
            if (!archive.isEmpty())
                QTimer::singleShot(0, target, [target, archive] { target->extract_archive(archive); });
        },
        kLongestWaitForTheWindow);
}
