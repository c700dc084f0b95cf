/*
 * Replaces the folder or file emoji that begins a table cell's text with an icon painted from
 * vector shapes. The delegate fills the style option, asks for the icon that fits the text, then
 * cuts the mark from the text and puts the icon in its place. Measuring a cell goes through the
 * same option, so the width remembered for a text already counts the icon. The model's text keeps
 * its mark throughout.
 */
#include "window/item_marks.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace {

enum class Mark { Folder, File };

// Both marks are drawn on a 16-unit square, at any size and pixel ratio.
class MarkEngine : public QIconEngine {
public:
    explicit MarkEngine(Mark mark) : mark_(mark) { }

    // Fits the square drawing into rect by its shorter side and centres it: a 32 × 20 rect gives
    // side 20, a shift of 6 to the right and a scale of 1.25.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The painter may belong to the view, so the shift, scale and opacity set here must not
        // reach what it draws next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 16.0, side / 16.0);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.45);
        if (mark_ == Mark::Folder)
            draw_folder(*painter);
        else
            draw_file(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Allocates size times scale device pixels but paints in logical units: 16 × 16 at scale 2 is
    // a 32 × 32 pixmap, still painted into a 16 × 16 rect.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new MarkEngine(mark_); }
    QString key() const override { return QStringLiteral("MorvaneItemMark"); }

private:
    static void draw_folder(QPainter& painter)
    {
        // A tab behind, the folder's front over it.
        painter.setPen(QPen(QColor("#b7862a"), 0.8));
        painter.setBrush(QColor("#e9b44c"));
        QPainterPath back;
        back.moveTo(1.5, 3.5);
        back.lineTo(6.0, 3.5);
        back.lineTo(7.5, 5.0);
        back.lineTo(14.5, 5.0);
        back.lineTo(14.5, 13.5);
        back.lineTo(1.5, 13.5);
        back.closeSubpath();
        painter.drawPath(back);
        painter.setBrush(QColor("#f6cd6a"));
        painter.drawRoundedRect(QRectF(1.5, 6.5, 13.0, 7.0), 0.8, 0.8);
    }

    static void draw_file(QPainter& painter)
    {
        // A page with its top right corner folded.
        painter.setPen(QPen(QColor("#7d8b99"), 0.8));
        painter.setBrush(Qt::white);
        QPainterPath page;
        page.moveTo(3.0, 1.5);
        page.lineTo(9.5, 1.5);
        page.lineTo(13.0, 5.0);
        page.lineTo(13.0, 14.5);
        page.lineTo(3.0, 14.5);
        page.closeSubpath();
        painter.drawPath(page);
        QPainterPath corner;
        // Left open on purpose of the outline: the fold's slanted side is already stroked as part
        // of the page, while the fill closes the triangle by itself.
        corner.moveTo(9.5, 1.5);
        corner.lineTo(9.5, 5.0);
        corner.lineTo(13.0, 5.0);
        painter.setBrush(QColor("#dfe5ea"));
        painter.drawPath(corner);
        painter.setPen(QPen(QColor("#aab5bf"), 0.8));
        for (const qreal y : {7.5, 9.5, 11.5})
            painter.drawLine(QPointF(5.0, y), QPointF(11.0, y));
    }

    Mark mark_;
};

// Must equal, spaces included, the prefix show_items writes; otherwise the emoji stays in the text
// and is laid out as such.
const QString& folder_mark()
{
    static const QString mark = QStringLiteral("📁  ");
    return mark;
}

const QString& file_mark()
{
    static const QString mark = QStringLiteral("📄  ");
    return mark;
}

}  // namespace

QIcon item_mark_icon(const QString& cell_text, qsizetype* mark_length)
{
    static const QIcon folder(new MarkEngine(Mark::Folder));
    static const QIcon file(new MarkEngine(Mark::File));
    if (cell_text.startsWith(folder_mark())) {
        // Written only on a match, so a caller sets its own starting value. The emoji takes two
        // UTF-16 units, which with the two spaces makes 4.
        if (mark_length)
            *mark_length = folder_mark().size();
        return folder;
    }
    if (cell_text.startsWith(file_mark())) {
        if (mark_length)
            *mark_length = file_mark().size();
        return file;
    }
    return {};
}

void ItemMarkDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // Goes first, because it fills in the text that is searched for a mark below.
    CachedSizeDelegate::initStyleOption(option, index);
    qsizetype length = 0;
    const QIcon icon = item_mark_icon(option->text, &length);
    if (icon.isNull())
        return;
    option->text.remove(0, length);
    option->icon = icon;
    option->features |= QStyleOptionViewItem::HasDecoration;
    const int side = option->fontMetrics.height();
    option->decorationSize = QSize(side, side);
}
