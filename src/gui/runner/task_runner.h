#pragma once

#include "runner/task_worker.h"

#include <QObject>
#include <QPointer>
#include <QThread>

// Runs one job at a time, each on a new thread with a new worker. A request while a job's
// thread is still registered is dropped: the reference that blocks it is cleared only by
// the thread's own finished notification, so a new job never starts before the old thread
// has ended.
class TaskRunner : public QObject {
    Q_OBJECT

public:
    explicit TaskRunner(QObject* parent = nullptr) : QObject(parent) { }
    // A job cannot be cancelled; its thread object must not die while it runs.
    ~TaskRunner() override;

    bool is_busy() const { return thread_ != nullptr; }

    // Starts task on a new worker thread; false (and nothing run) while a job is registered.
    bool start(TaskFunction task);

    // For the end of a session, when nothing more can run on the GUI thread: lets the
    // thread end as soon as its job has returned, and waits for that, up to timeout
    // milliseconds. True when no job runs any more.
    bool wait_for_job(int timeout);

signals:
    // Relayed from the worker, on the GUI thread, in the order the worker sent them.
    void progress(int percent);
    void finished(const QString& result);
    void failed(const QString& error);

private:
    void _clear_thread_refs();

    QPointer<QThread> thread_;
    QPointer<TaskWorker> worker_;
};
