/*
 * Runs the stored job and turns its outcome into one closing signal, finished or failed, so no
 * exception escapes the thread.
 */
#include "runner/task_worker.h"

#include <exception>

void TaskWorker::run()
{
    QString result;
    try {
        result = task([this](int percent) { emit progress(percent); });
    } catch (const std::exception& error) {
        emit failed(QString::fromUtf8(error.what()));
        return;
    } catch (...) {
        emit failed(QStringLiteral("알 수 없는 오류로 작업을 마치지 못했습니다."));
        return;
    }
    emit finished(result);
}
