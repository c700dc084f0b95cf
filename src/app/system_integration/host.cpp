/*
 * Resolves the running executable's path through links; canonicalFilePath is empty for a missing
 * file, so the absolute path stands in.
 */
#include "system_integration/host.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace system_integration {

QString _executable_path()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

}  // namespace system_integration
