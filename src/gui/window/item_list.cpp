/*
 * Computes new versions of a path list without changing the one passed in. Additions are
 * normalised, checked for existence and compared by path_key, while removals go by row number.
 */
#include "window/item_list.h"

#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace item_list {

QString normalize(const QString& path)
{
    try {
        return zip_service::normalize_path(path);
    } catch (const zip_service::Error&) {
        // The error becomes an empty string, which with_added passes over, so one bad path doesn't
        // stop the rest.
        return QString();
    }
}

QStringList with_added(const QStringList& entries, const QStringList& texts)
{
    QStringList result = entries;
    // Duplicates as the platform sees paths: on Windows C:\A.TXT and c:\a.txt are one file.
    QSet<QString> known;
    for (const QString& entry : entries)
        known.insert(zip_service::path_key(entry));
    for (const QString& text : texts) {
        const QString path = normalize(text);
        if (path.isEmpty() || !QFileInfo::exists(path) || known.contains(zip_service::path_key(path)))
            continue;
        result.append(path);
        // Recording each new key also catches a path given twice within texts.
        known.insert(zip_service::path_key(path));
    }
    return result;
}

QStringList without_rows(const QStringList& entries, QList<int> rows)
{
    // Descending order keeps the remaining row numbers valid: taking rows 0 and 2 from a, b, c
    // removes c, then a. Sorting also brings equal numbers together, as std::unique needs.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList result = entries;
    for (const int row : rows) {
        if (row >= 0 && row < result.size())
            result.removeAt(row);
    }
    return result;
}

}  // namespace item_list
