#pragma once

// Helpers shared by the GUI tests: the window's widgets found as a user's tools find them
// (by object name; the four quick buttons share one name for the style sheet, so they are
// told apart by their labels), and waiting for a job.

#include "support/files.h"
#include "window/main_window.h"
#include "window/drop_area.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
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

}  // namespace test_support
