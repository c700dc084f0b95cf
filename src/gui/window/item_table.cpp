#include "window/item_table.h"

#include "window/human_size.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>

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
        auto* button = new QPushButton(QStringLiteral("×"));
        button->setObjectName(QStringLiteral("rowRemove"));
        // Tab goes from the table to the next control, not through every row's button.
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QPushButton::clicked, table, [remove, path] { remove(path); });
        table->setCellWidget(row, 4, button);
    }
}
