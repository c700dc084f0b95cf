/*
 * Formats a file's size for display, dividing by 1024 until the number is below 1024 or the units
 * run out. The path variant settles folders and missing files itself and passes the byte count on.
 */
#include "window/human_size.h"

#include <QFileInfo>

#include <array>
#include <cmath>
#include <cstdio>

QString human_size(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() || !info.exists())
        return QStringLiteral("--");
    return human_size_of_bytes(info.size());
}

QString human_size_of_bytes(qint64 size)
{
    static const std::array<const char*, 5> units {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(size);
    for (std::size_t unit = 0; unit < units.size(); ++unit) {
        // 1536 bytes fail the test once and give "1.5 KB". The last unit takes whatever remains,
        // so 2048 TB stays "2048.0 TB".
        if (value < 1024.0 || unit + 1 == units.size()) {
            if (unit == 0)
                return QStringLiteral("%1 B").arg(size);
            // printf rounds the binary value to nearest, ties to even: 1.25 -> "1.2".
            char text[64];
            std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
            return QString::fromLatin1(text);
        }
        value /= 1024.0;
    }
    return QStringLiteral("--");
}
