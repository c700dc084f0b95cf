// Renders the main window to a PNG, to look at it as a person does (run under Xvfb with a
// window manager; tools/screenshots.sh does that for the pictures in docs/).
// Usage: screenshot window|screen|progress|success OUTPUT.png [PATH...]
//   window    the window alone with PATHs in the list
//   screen    the whole screen with the window on it
//   progress  the whole screen, a job paused at 40 %
//   success   the whole screen with the success box of a finished job
//   save      the whole screen with 압축하기's save dialog, its filter moved to TAR.GZ

#include "dialogs/dialogs.h"
#include "window/resources.h"
#include "startup/translations.h"
#include "styles/styles.h"
#include "window/first_exposure.h"
#include "window/main_window.h"

#include "zip_service/utf8_locale.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QScreen>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// After the window manager has framed and placed the window and it has painted.
constexpr int kSettleMs = 800;

void save_screen(const QString& output)
{
    QApplication::primaryScreen()->grabWindow(0).save(output);
}

void close_box_and_quit()
{
    if (QWidget* box = QApplication::activeModalWidget())
        box->close();
    QTimer::singleShot(300, qApp, &QApplication::quit);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    zip_service::ensure_utf8_locale();
    install_qt_korean_translation(QCoreApplication::applicationDirPath());
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    styles::apply_light_palette(app);
    app.setStyleSheet(styles::APP_STYLE);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    const QString mode = arguments.at(1);
    const QString output = arguments.at(2);

    MainWindow window(locate_resources(QStringLiteral("/nonexistent")), std::make_shared<QtDialogs>());
    window.add_paths(arguments.mid(3));
    window.show();

    std::atomic<bool> release {false};
    const auto shoot = [&] {
        if (mode == QLatin1String("window")) {
            window.grab().save(output);
            app.quit();
        } else if (mode == QLatin1String("screen")) {
            save_screen(output);
            app.quit();
        } else if (mode == QLatin1String("progress")) {
            window.start_task(
                [&release](const zip_service::ProgressCallback& report) {
                    report(40);
                    while (!release)
                        QThread::msleep(10);
                    return QStringLiteral("/home/user/Downloads/사진 모음.zip");
                },
                QStringLiteral("ZIP 압축 진행 중..."), QStringLiteral("압축 완료"),
                QStringLiteral("ZIP 압축 파일을 만들었습니다."));
            QTimer::singleShot(500, &window, [&] {
                save_screen(output);
                release = true;
                QTimer::singleShot(500, &app, close_box_and_quit);
            });
        } else if (mode == QLatin1String("success")) {
            window.start_task(
                [](const zip_service::ProgressCallback&) {
                    return QStringLiteral("/home/user/Downloads/사진 모음.zip");
                },
                QStringLiteral("ZIP 압축 진행 중..."), QStringLiteral("압축 완료"),
                QStringLiteral("ZIP 압축 파일을 만들었습니다."));
            QTimer::singleShot(1000, &app, [&] {
                save_screen(output);
                close_box_and_quit();
            });
        } else if (mode == QLatin1String("save")) {
            QTimer::singleShot(kSettleMs, &app, [&] {
                QWidget* dialog = QApplication::activeModalWidget();
                auto* filters = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
                // As a user does: Down on the filter list, three times (ZIP, TAR, TGZ, TAR.GZ).
                for (int step = 0; filters && step < 3; ++step) {
                    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                    QCoreApplication::sendEvent(filters, &down);
                }
                QTimer::singleShot(kSettleMs, &app, [&] {
                    save_screen(output);
                    close_box_and_quit();
                });
            });
            window.compress_items();
        } else {
            app.exit(2);
        }
    };
    on_first_exposure(&window, [&] { QTimer::singleShot(kSettleMs, &window, shoot); });
    return QApplication::exec();
}
