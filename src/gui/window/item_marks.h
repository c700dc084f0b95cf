#pragma once

#include "window/cached_size_delegate.h"

#include <QIcon>
#include <QString>

// The marks before the names in the item table ("📁  ", "📄  ") are drawn as pictures of our
// own, never laid out as text: a colour emoji is drawn by whichever font a system happens to
// fall back to, and on Windows Qt's fallback to a colour font has crashed the process and left
// names and whole tables blank. The cells keep their texts; only their drawing changes.
class ItemMarkDelegate : public CachedSizeDelegate {
public:
    using CachedSizeDelegate::CachedSizeDelegate;

protected:
    // A name cell's text loses its mark, which becomes the cell's icon, sized to the text.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The picture for a cell text's leading mark, or a null icon when it begins with none; the
// length of the mark with its two spaces goes to mark_length.
QIcon item_mark_icon(const QString& cell_text, qsizetype* mark_length = nullptr);
