/*
 * Finds the directory that holds the assets by trying the candidates in order, and builds paths
 * below it.
 */
#include "window/resources.h"

#include <QDir>
#include <QFileInfo>

#ifndef MORVANE_SOURCE_DIR
#define MORVANE_SOURCE_DIR ""
#endif

QString Resources::resource_path(const QString& relative) const
{
    return QDir(base_directory).filePath(relative);
}

Resources locate_resources(const QString& executable_directory)
{
    const QDir executable(executable_directory);
    // For an executable in /opt/app/bin this gives /opt/app/share/morvanezip, with the ".."
    // resolved.
    const QString installed = QDir::cleanPath(executable.filePath(QStringLiteral("../share/morvanezip")));
    if (QFileInfo(installed + QStringLiteral("/assets")).isDir())
        return {installed};
    if (QFileInfo(executable.filePath(QStringLiteral("assets"))).isDir())
        return {QDir::cleanPath(executable.absolutePath())};
    // The last resort is returned without a check, so callers test the files themselves.
    return {QStringLiteral(MORVANE_SOURCE_DIR)};
}
