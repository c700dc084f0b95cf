#include "window/cached_size_delegate.h"

namespace {

// Texts of rows long gone are forgotten all at once past this many.
constexpr qsizetype kMaximumTexts = 20000;

}  // namespace

QSize CachedSizeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (option.font != font_ || sizes_.size() > kMaximumTexts) {
        sizes_.clear();
        font_ = option.font;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    const auto known = sizes_.constFind(text);
    if (known != sizes_.cend())
        return *known;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    sizes_.insert(text, size);
    return size;
}
