#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTableWidget;

// Shows the item list in the table: name, folder, size, kind and a "×" button per row that
// calls remove with that row's path. Every row's cells are made anew from the list and the
// file system each time, with nothing selected; a row keeps its "×" button, bound anew to
// the row's path. Columns that follow their contents follow them also when the list empties.
void show_items(QTableWidget* table, const QStringList& paths, const std::function<void(const QString&)>& remove);
