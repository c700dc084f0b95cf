/*
 * Connects the buttons and the drop area to a path list and runs one background job at a time.
 * Each change to paths_ is followed by _refresh_table, which rebuilds the table, so row numbers
 * match list positions. Commands first produce a plan, start_task hands its task to the runner,
 * and the runner's signals come back to _update_progress, _task_finished or _task_failed.
 * job_running_ and session_ending_ together decide whether end_session or the job's last handler
 * ends the event loop.
 */
#include "window/main_window.h"

#include "commands/compress_command.h"
#include "commands/extract_command.h"
#include "dialogs/dialogs.h"
#include "runner/task_runner.h"
#include "window/drop_area.h"
#include "window/item_list.h"
#include "window/item_table.h"
#include "window/page_scroller.h"
#include "window/window_fit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

const QSize kFirstSize(1080, 720);
const QSize kMinimumSize(900, 620);

}  // namespace

MainWindow::MainWindow(const Resources& resources, std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), resources_(resources), dialogs_(std::move(dialogs)), runner_(new TaskRunner(this))
{
    setWindowTitle(QStringLiteral("MorvaneZIP"));
    fit_window_to_screen(this, kFirstSize, kMinimumSize);
    if (QFileInfo::exists(resources_.app_icon()))
        setWindowIcon(QIcon(resources_.app_icon()));

    auto* central = new QWidget();
    central->setObjectName(QStringLiteral("central"));
    // The widgets have to exist before the connections below, which use the pointers in ui_.
    ui_ = build_window_widgets(central, resources_);
    setCentralWidget(new PageScroller(central));
    central->setFocus();

    connect(ui_.compress_nav, &QPushButton::clicked, this, &MainWindow::compress_items);
    // The lambda drops the signal's checked flag and calls extract_archive with its default empty
    // path.
    connect(ui_.extract_nav, &QPushButton::clicked, this, [this] { extract_archive(); });
    connect(ui_.add_files_button, &QPushButton::clicked, this, &MainWindow::choose_files);
    connect(ui_.add_folder_button, &QPushButton::clicked, this, &MainWindow::choose_folder);
    connect(ui_.remove_button, &QPushButton::clicked, this, &MainWindow::remove_selected);
    connect(ui_.clear_button, &QPushButton::clicked, this, &MainWindow::clear_paths);
    connect(ui_.drop_area, &DropArea::paths_dropped, this, &MainWindow::add_paths);

    connect(runner_, &TaskRunner::progress, this, &MainWindow::_update_progress);
    connect(runner_, &TaskRunner::finished, this, &MainWindow::_task_finished);
    connect(runner_, &TaskRunner::failed, this, &MainWindow::_task_failed);
}

MainWindow::~MainWindow() = default;

bool MainWindow::is_busy() const
{
    return runner_->is_busy();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // This asks the runner rather than job_running_, because a job's thread can still be
    // registered after its result has arrived.
    if (is_busy()) {
        event->ignore();
        // At the end of a session the job stops by itself; no box waits for an answer.
        if (session_ending_)
            return;
        dialogs_->information(this, QStringLiteral("작업 진행 중"),
                              QStringLiteral("작업이 진행 중입니다. 작업이 끝난 뒤에 창을 닫아 주세요."));
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::end_session()
{
    // Set before the check, so that start_task refuses new jobs from here on. With a job still
    // running, _task_finished or _task_failed sees the flag and ends the loop instead.
    session_ending_ = true;
    // Once its result is in, a job's thread only winds down, and the runner waits for it
    // when the window goes.
    if (!job_running_)
        _end_event_loop();
}

void MainWindow::_end_event_loop()
{
    // Not quit(): that asks the window to close, which it refuses while a job's thread is
    // still registered.
    QCoreApplication::exit(0);
}

bool MainWindow::wait_for_job(int timeout)
{
    return runner_->wait_for_job(timeout);
}

void MainWindow::add_paths(const QStringList& texts)
{
    paths_ = item_list::with_added(paths_, texts);
    _refresh_table();
    ui_.status_label->setText(QStringLiteral("%1개 항목이 추가되었습니다.").arg(paths_.size()));
}

void MainWindow::remove_path(const QString& path)
{
    // Removal goes by value, so it doesn't depend on row numbers. When a row's button was clicked,
    // path belongs to that button's connection, which _refresh_table drops, so it must not be used
    // after that call.
    paths_.removeAll(path);
    _refresh_table();
    ui_.status_label->setText(QStringLiteral("%1개 항목이 남았습니다.").arg(paths_.size()));
}

void MainWindow::remove_selected()
{
    // The rows are collected before _refresh_table, which clears the selection.
    QList<int> rows;
    for (const QModelIndex& index : ui_.path_table->selectionModel()->selectedRows())
        rows << index.row();
    paths_ = item_list::without_rows(paths_, rows);
    _refresh_table();
    ui_.status_label->setText(QStringLiteral("%1개 항목이 남았습니다.").arg(paths_.size()));
}

void MainWindow::clear_paths()
{
    paths_.clear();
    _refresh_table();
    _update_progress(0);
    ui_.status_label->setText(QStringLiteral("목록을 비웠습니다."));
}

void MainWindow::choose_files()
{
    const QStringList files = dialogs_->get_open_file_names(this, QStringLiteral("압축할 파일 선택"), QDir::homePath(),
                                                            QStringLiteral("모든 파일 (*)"));
    // An empty list means nothing was chosen, and the item list and status text stay as they were.
    if (!files.isEmpty())
        add_paths(files);
}

void MainWindow::choose_folder()
{
    const QString folder = dialogs_->get_existing_directory(this, QStringLiteral("압축할 폴더 선택"), QDir::homePath());
    if (!folder.isEmpty())
        add_paths({folder});
}

void MainWindow::compress_items()
{
    _start_plan(plan_compress(paths_, *dialogs_, this));
}

void MainWindow::extract_archive(const QString& archive_path)
{
    _start_plan(plan_extract(archive_path, *dialogs_, this));
}

// An empty plan starts nothing and leaves the status row untouched.
void MainWindow::_start_plan(const std::optional<JobPlan>& plan)
{
    if (plan)
        start_task(plan->task, plan->running_text, plan->success_title, plan->success_message);
}

void MainWindow::start_task(TaskFunction task, const QString& running_text, const QString& success_title,
                            const QString& success_message)
{
    // The disabled buttons alone don't cover this: they are enabled again when the result arrives,
    // possibly before the runner is free, and callers can also come here directly.
    if (runner_->is_busy() || session_ending_)
        return;
    _set_busy(true);
    _update_progress(0);
    ui_.status_label->setText(running_text);
    success_title_ = success_title;
    success_message_ = success_message;
    // The flag, the success texts and the reset status row are all in place before the runner
    // starts, so the handlers find them ready however soon the job reports.
    job_running_ = true;
    runner_->start(std::move(task));
}

void MainWindow::_refresh_table()
{
    // The callback captures this and is kept by the row buttons' connections, whose receiver is
    // the table inside this window.
    show_items(ui_.path_table, paths_, [this](const QString& path) { remove_path(path); });
    ui_.count_label->setText(QStringLiteral("추가된 항목 (%1)").arg(paths_.size()));
}

void MainWindow::_update_progress(int value)
{
    // Keeps the bar and the label in step for values out of range: 130 shows as 100%.
    const int clamped = std::clamp(value, 0, 100);
    ui_.progress_bar->setValue(clamped);
    ui_.percent_label->setText(QStringLiteral("%1%").arg(clamped));
}

void MainWindow::_task_finished(const QString& result)
{
    // Cleared first, so an end_session that comes while the box below is open ends the loop
    // itself.
    job_running_ = false;
    _update_progress(100);
    ui_.status_label->setText(QStringLiteral("완료"));
    _set_busy(false);
    // When the session is ending, the loop ends here without a box. The status row and buttons are
    // already reset by then.
    if (session_ending_) {
        _end_event_loop();
        return;
    }
    dialogs_->information(this, success_title_, success_message_ + QStringLiteral("\n\n저장 위치:\n") + result);
}

void MainWindow::_task_failed(const QString& error)
{
    // Follows the same order as _task_finished, but leaves the progress bar where the job stopped.
    job_running_ = false;
    ui_.status_label->setText(QStringLiteral("작업 실패"));
    _set_busy(false);
    if (session_ending_) {
        _end_event_loop();
        return;
    }
    dialogs_->critical(this, QStringLiteral("작업 실패"), error);
}

void MainWindow::_set_busy(bool busy)
{
    // The drop area isn't in this list, so add_paths can still be reached by a drop while a job
    // runs.
    for (QPushButton* button : {ui_.compress_nav, ui_.extract_nav, ui_.add_files_button, ui_.add_folder_button,
                                ui_.remove_button, ui_.clear_button})
        button->setEnabled(!busy);
}
