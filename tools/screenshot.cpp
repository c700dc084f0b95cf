// Renders the main window to a PNG, to look at it as a person does (run under Xvfb).
// Usage: screenshot window|progress|success OUTPUT.png [PATH...]
//   window    the window with PATHs in the list
//   progress  a job paused at 40 %
//   success   the whole screen with the success box of a finished job

#include "dialogs/dialogs.h"
#include "window/main_window.h"
#include "startup/resources.h"
#include "styles/styles.h"

#include "zip_service/utf8_locale.h"

#include <QApplication>
#include <QScreen>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include <atomic>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    zip_service::ensure_utf8_locale();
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
    if (mode == QLatin1String("progress")) {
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
            window.grab().save(output);
            release = true;
        });
        QTimer::singleShot(700, &app, [&] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
            QTimer::singleShot(300, &app, &QApplication::quit);
        });
        return QApplication::exec();
    }
    if (mode == QLatin1String("success")) {
        QTimer::singleShot(200, &window, [&] {
            window.start_task(
                [](const zip_service::ProgressCallback&) {
                    return QStringLiteral("/home/user/Downloads/사진 모음.zip");
                },
                QStringLiteral("ZIP 압축 진행 중..."), QStringLiteral("압축 완료"),
                QStringLiteral("ZIP 압축 파일을 만들었습니다."));
        });
        QTimer::singleShot(1200, &app, [&] {
            QApplication::primaryScreen()->grabWindow(0).save(output);
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
            QTimer::singleShot(300, &app, &QApplication::quit);
        });
        return QApplication::exec();
    }
    QTimer::singleShot(300, &window, [&] {
        window.grab().save(output);
        app.quit();
    });
    return QApplication::exec();
}
