#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTableWidget;

// Shows the item list in the table: name, folder, size, kind and a "×" button per row that
// calls remove with that row's path. Rows are rebuilt from the list each time, with
// nothing selected.
void show_items(QTableWidget* table, const QStringList& paths, const std::function<void(const QString&)>& remove);
