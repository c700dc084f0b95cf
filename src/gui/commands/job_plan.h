#pragma once

#include "runner/task_worker.h"

#include <QString>

// What a command hands the runner once every dialog has been answered: the job, fixed
// with all its inputs, and the three texts the window shows around it.
struct JobPlan {
    TaskFunction task;
    QString running_text;
    QString success_title;
    QString success_message;
};
