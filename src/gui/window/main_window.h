#pragma once

#include "commands/job_plan.h"
#include "runner/task_worker.h"
#include "startup/resources.h"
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

    // Runs task on a new worker thread and mirrors it in the status row; a request while
    // a job's thread is still registered is dropped.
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

    Resources resources_;
    std::shared_ptr<Dialogs> dialogs_;
    QStringList paths_;
    WindowWidgets ui_;
    TaskRunner* runner_ = nullptr;
    // The running job's success box texts.
    QString success_title_;
    QString success_message_;
};
