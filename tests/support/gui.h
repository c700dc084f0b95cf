#pragma once

// Helpers shared by the GUI tests: the window's widgets found as a user's tools find them
// (by object name; the four quick buttons share one name for the style sheet, so they are
// told apart by their labels), waiting for a job, and a test main with a screen of a
// given size.

#include "support/files.h"
#include "window/main_window.h"
#include "window/drop_area.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace test_support {

template <typename Widget> Widget* named_child(QWidget* window, const char* object_name)
{
    const QList<Widget*> found = window->findChildren<Widget*>(QString::fromLatin1(object_name));
    if (found.size() != 1)
        qFatal("expected one widget named %s, found %lld", object_name, static_cast<long long>(found.size()));
    return found.front();
}

inline QPushButton* quick_button(QWidget* window, const QString& label)
{
    for (QPushButton* button : window->findChildren<QPushButton*>(QStringLiteral("quickButton"))) {
        if (button->text().endsWith(label))
            return button;
    }
    qFatal("no quick button labelled %s", qPrintable(label));
}

// The widgets that the tests drive and read.
struct WindowParts {
    explicit WindowParts(QWidget* window)
        : compress_nav(named_child<QPushButton>(window, "navPrimary")),
          extract_nav(named_child<QPushButton>(window, "navButton")),
          add_files_button(quick_button(window, QStringLiteral("파일 추가"))),
          add_folder_button(quick_button(window, QStringLiteral("폴더 추가"))),
          remove_button(quick_button(window, QStringLiteral("선택 삭제"))),
          clear_button(quick_button(window, QStringLiteral("전체 비우기"))),
          drop_area(named_child<DropArea>(window, "dropArea")),
          count_label(named_child<QLabel>(window, "listTitle")),
          path_table(named_child<QTableWidget>(window, "pathTable")),
          status_label(named_child<QLabel>(window, "statusLabel")),
          progress_bar(named_child<QProgressBar>(window, "progressBar")),
          percent_label(named_child<QLabel>(window, "percentLabel"))
    {
    }

    QPushButton* compress_nav;
    QPushButton* extract_nav;
    QPushButton* add_files_button;
    QPushButton* add_folder_button;
    QPushButton* remove_button;
    QPushButton* clear_button;
    DropArea* drop_area;
    QLabel* count_label;
    QTableWidget* path_table;
    QLabel* status_label;
    QProgressBar* progress_bar;
    QLabel* percent_label;
};

inline WindowParts parts(QWidget* window)
{
    return WindowParts(window);
}

inline void write_text(const QString& path, const QByteArray& content)
{
    write_file(path, content);
}

// Waits until the runner is idle again.
inline bool wait_for_idle(MainWindow* window, int timeout_ms = 60000)
{
    return QTest::qWaitFor([window] { return !window->is_busy(); }, timeout_ms);
}

// Before the application object exists: gives the offscreen platform one screen of
// width × height instead of its own 800 × 800, by a configuration file in folder. Under
// another platform (a test run on a desktop) nothing changes.
inline void use_offscreen_screen(const QString& folder, int width, int height)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    const QString config = folder + QStringLiteral("/screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(config));
    file.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2,)"
                              R"( "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.close();
    QString argument = config;
#ifdef _WIN32
    // The platform's arguments are split at every ':', so a drive letter would cut the path:
    // the folder lies on the current drive (screen_folder_template) and is named from its root.
    if (argument.size() > 2 && argument.at(1) == QLatin1Char(':'))
        argument.remove(0, 2);
#endif
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + argument.toLocal8Bit());
}

// Where the screen's configuration file goes: the system's temporary folder, on Windows a
// folder under the current one (see use_offscreen_screen).
inline QString screen_folder_template()
{
#ifdef _WIN32
    return QDir::currentPath() + QStringLiteral("/screen-XXXXXX");
#else
    return QDir::tempPath() + QStringLiteral("/screen-XXXXXX");
#endif
}

}  // namespace test_support

// QTEST_MAIN for a test whose window needs a screen of a known size.
#define MORVANE_TEST_MAIN_WITH_SCREEN(TestObject, width, height)                                                       \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QTemporaryDir screen_folder(test_support::screen_folder_template());                                           \
        test_support::use_offscreen_screen(screen_folder.path(), width, height);                                       \
        QApplication app(argc, argv);                                                                                  \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
