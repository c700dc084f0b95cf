#pragma once

#include "commands/job_plan.h"
#include "runner/task_worker.h"
#include "window/resources.h"
#include "window/window_layout.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <optional>

class Dialogs;
class TaskRunner;

// The application's only window: sidebar commands, drop area, item table, status row.
// It wires the widgets to the item list, the commands and the task runner, and shows
// what they report; the work itself happens in those units.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(const Resources& resources, std::shared_ptr<Dialogs> dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    const QStringList& paths() const { return paths_; }
    Dialogs& dialogs() const { return *dialogs_; }
    bool is_busy() const;

    // The session is ending (a stop signal, or Windows logging off): no job starts any more,
    // a running one is left to stop at its next entry and clean up, and the application
    // quits as soon as no job runs, without a message box that would wait for an answer.
    void end_session();
    // Waits up to timeout milliseconds for a running job to end, for when the process may be
    // ended the moment the GUI thread returns; true when none runs.
    bool wait_for_job(int timeout);

    // Runs task on a new worker thread and mirrors it in the status row; a request while
    // a job's thread is still registered, or once the session is ending, is dropped.
    void start_task(TaskFunction task, const QString& running_text, const QString& success_title,
                    const QString& success_message);

public slots:
    void add_paths(const QStringList& texts);
    void remove_path(const QString& path);
    void remove_selected();
    void clear_paths();
    void choose_files();
    void choose_folder();

    // Commands.
    void compress_items();
    void extract_archive(const QString& archive_path = QString());

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _refresh_table();
    void _update_progress(int value);
    void _start_plan(const std::optional<JobPlan>& plan);
    void _task_finished(const QString& result);
    void _task_failed(const QString& error);
    void _set_busy(bool busy);
    void _end_event_loop();

    Resources resources_;
    std::shared_ptr<Dialogs> dialogs_;
    QStringList paths_;
    WindowWidgets ui_;
    TaskRunner* runner_ = nullptr;
    // From start_task until the job's result or failure arrives.
    bool job_running_ = false;
    bool session_ending_ = false;
    // The running job's success box texts.
    QString success_title_;
    QString success_message_;
};
