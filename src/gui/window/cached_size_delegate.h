#pragma once

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

// The item table's columns follow their contents, so at every rebuild Qt asks the delegate for
// the size of every cell, and each answer lays the text out anew: most of a rebuild's time
// with a thousand rows. The cells of the table differ only in their text (one font, one
// padding from the style sheet), so a text's size is measured once and remembered while the
// view's font stays the same.
class CachedSizeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    mutable QFont font_;
    mutable QHash<QString, QSize> sizes_;
};
