#pragma once

// Small helpers shared by the command tests: files on disk, trees, and waiting for a job.

#include "main_window.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QTest>

inline void write_text(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Relative path -> content ("<dir>" for folders), for comparing trees.
inline QMap<QString, QByteArray> tree_of(const QString& root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            tree.insert(relative, "<dir>");
        } else {
            QFile file(path);
            tree.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
    return tree;
}

// Waits until the runner is idle again.
inline bool wait_for_idle(MainWindow* window, int timeout_ms = 60000)
{
    return QTest::qWaitFor([window] { return !window->is_busy(); }, timeout_ms);
}
