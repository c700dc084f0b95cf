#pragma once

// Small helpers shared by the command tests: files on disk, trees, and waiting for a job.

#include "main_window.h"
#include "support/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QTest>

using test_files::tree_of;

inline void write_text(const QString& path, const QByteArray& content)
{
    test_files::write_file(path, content);
}

// Waits until the runner is idle again.
inline bool wait_for_idle(MainWindow* window, int timeout_ms = 60000)
{
    return QTest::qWaitFor([window] { return !window->is_busy(); }, timeout_ms);
}
