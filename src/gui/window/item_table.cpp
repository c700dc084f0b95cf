#include "window/item_table.h"

#include "window/human_size.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The row's "×": the one already standing in the row, bound anew, or a new one. A new button
// is polished against the whole style sheet and shown among every other row's, which for a
// thousand rows is most of a rebuild's time; a row's button is the same whatever entry it holds.
QPushButton* row_button(QTableWidget* table, int row)
{
    if (auto* button = qobject_cast<QPushButton*>(table->cellWidget(row, 4))) {
        button->disconnect(table);
        return button;
    }
    auto* button = new QPushButton(QStringLiteral("×"));
    button->setObjectName(QStringLiteral("rowRemove"));
    // Tab goes from the table to the next control, not through every row's button.
    button->setFocusPolicy(Qt::NoFocus);
    table->setCellWidget(row, 4, button);
    return button;
}

}  // namespace

void show_items(QTableWidget* table, const QStringList& paths, const std::function<void(const QString&)>& remove)
{
    // The selection and the current cell name rows, and rows now hold other entries.
    table->selectionModel()->clear();
    table->setRowCount(static_cast<int>(paths.size()));
    for (int row = 0; row < paths.size(); ++row) {
        const QString& path = paths.at(row);
        const QFileInfo info(path);
        const bool folder = info.isDir();
        const QString cells[4] = {
            (folder ? QStringLiteral("📁  ") : QStringLiteral("📄  ")) + info.fileName(),
            QDir::toNativeSeparators(info.path()),
            human_size(path),
            folder ? QStringLiteral("폴더") : QStringLiteral("파일"),
        };
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setData(Qt::UserRole, path);
            table->setItem(row, column, item);
        }
        QObject::connect(row_button(table, row), &QPushButton::clicked, table, [remove, path] { remove(path); });
    }
    // Qt measures a column that follows its contents when its cells change; emptied, the table
    // has no cell to measure and would keep the width of names no longer listed.
    if (paths.isEmpty()) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (table->horizontalHeader()->sectionResizeMode(column) == QHeaderView::ResizeToContents)
                table->resizeColumnToContents(column);
        }
    }
}
