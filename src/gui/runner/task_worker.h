#pragma once

#include "zip_service/progress.h"

#include <QObject>
#include <QString>

#include <functional>

// A job: reports percentages through the callback, returns the location to show the
// user, and fails by throwing an exception whose text is fit to show.
using TaskFunction = std::function<QString(const zip_service::ProgressCallback&)>;

// Runs one job on the worker thread and reports back through queued signals.
class TaskWorker : public QObject {
    Q_OBJECT

public:
    explicit TaskWorker(TaskFunction job) : task(std::move(job)) { }

    TaskFunction task;

signals:
    void progress(int percent);
    void finished(const QString& result);
    void failed(const QString& error);

public slots:
    void run();
};
