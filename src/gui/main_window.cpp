/*
 * Keeps the list of paths to compress and shows it in a table. Button clicks and drops arrive
 * through the connections made in the constructor; each handler changes _paths first and then
 * calls _refresh_table, which rebuilds the rows from it. The list is therefore the source and the
 * table only its picture, with row n showing entry n. Closing is refused while a job runs, and the
 * destructor waits for the worker thread.
 */
#include "main_window.h"

#include "dialogs.h"
#include "drop_area.h"
#include "human_size.h"
#include "item_list.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>

MainWindow::MainWindow(const Resources& resources, std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), _resources(resources), _dialogs(std::move(dialogs))
{
    setWindowTitle(QStringLiteral("MorvaneZIP"));
    resize(1080, 720);
    setMinimumSize(900, 620);
    if (QFileInfo::exists(_resources.app_icon()))
        setWindowIcon(QIcon(_resources.app_icon()));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Both builders come before the connections, which need valid pointers to the buttons and the
    // drop area.
    _build_sidebar(central);
    _build_content(central);
    setCentralWidget(central);

    connect(compress_nav, &QPushButton::clicked, this, &MainWindow::compress_items);
    // clicked carries a checked flag, which is no archive path; the lambda drops it.
    connect(extract_nav, &QPushButton::clicked, this, [this] { extract_archive(); });
    connect(add_files_button, &QPushButton::clicked, this, &MainWindow::choose_files);
    connect(add_folder_button, &QPushButton::clicked, this, &MainWindow::choose_folder);
    connect(remove_button, &QPushButton::clicked, this, &MainWindow::remove_selected);
    connect(clear_button, &QPushButton::clicked, this, &MainWindow::clear_paths);
    connect(drop_area, &DropArea::paths_dropped, this, &MainWindow::add_paths);
}

MainWindow::~MainWindow()
{
    // A job cannot be cancelled; the thread object must not die while it runs.
    if (_thread) {
        // quit only asks the thread's event loop to end. wait then blocks until the thread has
        // finished, so a running job delays destruction.
        _thread->quit();
        _thread->wait();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (is_busy()) {
        // Ignoring the event is what keeps the window open; the message only explains it.
        event->ignore();
        _dialogs->information(this, QStringLiteral("작업 진행 중"),
                              QStringLiteral("작업이 진행 중입니다. 작업이 끝난 뒤에 창을 닫아 주세요."));
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::add_paths(const QStringList& texts)
{
    _paths = item_list::with_added(_paths, texts);
    _refresh_table();
    status_label->setText(QStringLiteral("%1개 항목이 추가되었습니다.").arg(_paths.size()));
}

void MainWindow::remove_path(const QString& path)
{
    // Removes by value, so the call does not depend on the row where the path is shown.
    _paths.removeAll(path);
    _refresh_table();
    status_label->setText(QStringLiteral("%1개 항목이 남았습니다.").arg(_paths.size()));
}

void MainWindow::remove_selected()
{
    QList<int> rows;
    for (const QModelIndex& index : path_table->selectionModel()->selectedRows())
        rows << index.row();
    // The rows are handed over together: removing them one at a time would shift the numbers of
    // those still to go.
    _paths = item_list::without_rows(_paths, rows);
    _refresh_table();
    status_label->setText(QStringLiteral("%1개 항목이 남았습니다.").arg(_paths.size()));
}

void MainWindow::clear_paths()
{
    _paths.clear();
    _refresh_table();
    // Emptying the list also clears the progress of an earlier job, which adding or removing
    // entries leaves on show.
    progress_bar->setValue(0);
    percent_label->setText(QStringLiteral("0%"));
    status_label->setText(QStringLiteral("목록을 비웠습니다."));
}

void MainWindow::choose_files()
{
    const QStringList files = _dialogs->get_open_file_names(this, QStringLiteral("압축할 파일 선택"), QDir::homePath(),
                                                            QStringLiteral("모든 파일 (*)"));
    // A cancelled dialog gives an empty list; skipping it leaves the table and status text alone.
    if (!files.isEmpty())
        add_paths(files);
}

void MainWindow::choose_folder()
{
    const QString folder = _dialogs->get_existing_directory(this, QStringLiteral("압축할 폴더 선택"), QDir::homePath());
    if (!folder.isEmpty())
        add_paths({folder});
}

void MainWindow::_refresh_table()
{
    // Set before filling, because the table accepts items only in rows that exist. A shorter list
    // also drops the surplus rows here.
    path_table->setRowCount(static_cast<int>(_paths.size()));
    for (int row = 0; row < _paths.size(); ++row) {
        const QString& path = _paths.at(row);
        const QFileInfo info(path);
        // False for a path that no longer exists, so such an entry is shown as a file.
        const bool folder = info.isDir();
        const QString cells[4] = {
            (folder ? QStringLiteral("📁  ") : QStringLiteral("📄  ")) + info.fileName(),
            QDir::toNativeSeparators(info.path()),
            human_size(path),
            folder ? QStringLiteral("폴더") : QStringLiteral("파일"),
        };
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The visible text has an icon or only part of the path, so each cell also carries the
            // full path as data.
            item->setData(Qt::UserRole, path);
            // The table takes ownership of the item and deletes the one it replaces.
            path_table->setItem(row, column, item);
        }
        auto* remove = new QPushButton(QStringLiteral("×"));
        remove->setObjectName(QStringLiteral("rowRemove"));
        // Captures a copy of the path and not the row number, which would go stale once an earlier
        // row is removed.
        connect(remove, &QPushButton::clicked, this, [this, path] { remove_path(path); });
        // Column 4 follows the four text columns, and the table takes ownership of the button.
        path_table->setCellWidget(row, 4, remove);
    }
    count_label->setText(QStringLiteral("추가된 항목 (%1)").arg(_paths.size()));
}
