#pragma once

#include "resources.h"
#include "task_worker.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <memory>

class Dialogs;
class DropArea;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

// The application's only window: sidebar commands, drop area, item table, status row.
// It wires widgets to the item list, the commands and the task runner.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(const Resources& resources, std::shared_ptr<Dialogs> dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    const QStringList& paths() const { return _paths; }
    Dialogs& dialogs() const { return *_dialogs; }
    bool is_busy() const { return _thread != nullptr; }

    // Task runner: runs task on a new worker thread, one job at a time.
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
    void _build_sidebar(QWidget* parent);
    void _build_content(QWidget* parent);
    void _refresh_table();
    QString _default_archive_path() const;

    void _update_progress(int value);
    void _task_finished(const QString& result, const QString& title, const QString& message);
    void _task_failed(const QString& error);
    void _clear_thread_refs();
    void _set_busy(bool busy);

    Resources _resources;
    std::shared_ptr<Dialogs> _dialogs;

    QStringList _paths;
    QPointer<QThread> _thread;
    QPointer<TaskWorker> _worker;

public:
    // Widgets that the commands and the runner touch; the rest belong to their parents.
    QPushButton* compress_nav = nullptr;
    QPushButton* extract_nav = nullptr;
    QPushButton* add_files_button = nullptr;
    QPushButton* add_folder_button = nullptr;
    QPushButton* remove_button = nullptr;
    QPushButton* clear_button = nullptr;
    DropArea* drop_area = nullptr;
    QLabel* count_label = nullptr;
    QTableWidget* path_table = nullptr;
    QLabel* status_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* percent_label = nullptr;
};
