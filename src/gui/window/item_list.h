#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The item list's rules, free of widgets.
namespace item_list {

// Tilde expanded, absolute, links resolved; empty when the path cannot be normalised,
// so the caller skips it (a link loop is skipped because nothing exists there).
QString normalize(const QString& path);

// The entries after adding texts: new, existing paths appended in order, no duplicates.
QStringList with_added(const QStringList& entries, const QStringList& texts);

// The entries without the given row numbers (each once, highest first; out-of-range ignored).
QStringList without_rows(const QStringList& entries, QList<int> rows);

}  // namespace item_list
