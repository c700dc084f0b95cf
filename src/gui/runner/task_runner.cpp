#include "runner/task_runner.h"

#include <QDeadlineTimer>

TaskRunner::~TaskRunner()
{
    if (thread_) {
        thread_->quit();
        thread_->wait();
    }
}

bool TaskRunner::start(TaskFunction task)
{
    if (thread_)
        return false;

    auto* thread = new QThread(this);
    auto* worker = new TaskWorker(std::move(task));
    worker->moveToThread(thread);

    // The order matters: a result reaches the window before the quit request does, and
    // the references are cleared only once the thread has really finished.
    connect(thread, &QThread::started, worker, &TaskWorker::run);
    connect(worker, &TaskWorker::progress, this, &TaskRunner::progress);
    connect(worker, &TaskWorker::finished, this, &TaskRunner::finished);
    connect(worker, &TaskWorker::failed, this, &TaskRunner::failed);
    connect(worker, &TaskWorker::finished, thread, &QThread::quit);
    connect(worker, &TaskWorker::failed, thread, &QThread::quit);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, &TaskRunner::_clear_thread_refs);

    thread_ = thread;
    worker_ = worker;
    thread->start();
    return true;
}

bool TaskRunner::wait_for_job(int timeout)
{
    if (!thread_)
        return true;
    // The quit request the job's end would post to this thread cannot be delivered while it
    // waits; asked now, the thread's loop ends as soon as the job function has returned.
    thread_->quit();
    return thread_->wait(QDeadlineTimer(timeout));
}

void TaskRunner::_clear_thread_refs()
{
    thread_ = nullptr;
    worker_ = nullptr;
}
