/*
 * Loads a picture to fit a box and paints it in whatever room the layout grants. show_image fixes
 * the largest size through image_for_box, sizeHint asks the layout for that size, and paintEvent
 * shrinks the picture further when the label gets less.
 */
#include "window/image_label.h"

#include <QFileInfo>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Below this side (device-independent pixels) a picture is left out.
constexpr int kSmallestSide = 24;

}  // namespace

QPixmap image_for_box(const QString& path, int box, qreal dpr)
{
    if (!QFileInfo::exists(path))
        return QPixmap();
    QPixmap image(path);
    if (image.isNull())
        return image;
    // A box of 100 at a ratio of 1.5 allows 150 device pixels; the ratio set below makes them
    // count as 100 again in layout and painting.
    const int device_box = static_cast<int>(std::lround(box * dpr));
    if (image.width() > device_box || image.height() > device_box)
        image = image.scaled(device_box, device_box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(dpr);
    return image;
}

ImageLabel::ImageLabel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

void ImageLabel::show_image(const QString& path, int box)
{
    // When nothing could be loaded, the label keeps what it showed before.
    const QPixmap image = image_for_box(path, box, devicePixelRatioF());
    if (!image.isNull())
        setPixmap(image);
}

QSize ImageLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return pixmap().deviceIndependentSize().toSize().grownBy(margins).expandedTo(QLabel::minimumSizeHint());
}

QSize ImageLabel::minimumSizeHint() const
{
    // A zero minimum lets the layout squeeze the label below the picture's size, which paintEvent
    // then handles.
    return QSize(0, 0);
}

void ImageLabel::paintEvent(QPaintEvent* event)
{
    const QPixmap image = pixmap();
    if (image.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect room = contentsRect();
    const QSize own = image.deviceIndependentSize().toSize();
    // Bounding by the picture's own size rules out enlarging: 200 × 100 in a room of 100 × 100
    // becomes 100 × 50, while in 400 × 400 it stays as it is.
    const QSize shown = own.scaled(own.boundedTo(room.size()), Qt::KeepAspectRatio);
    // The picture's own sides join the limit, so a 16 × 16 icon is still drawn at full size and
    // vanishes only when it would have to shrink.
    if (std::min(shown.width(), shown.height()) < std::min({kSmallestSide, own.width(), own.height()}))
        return;
    const qreal dpr = image.devicePixelRatio();
    if (shown != own && scaled_.size() != (QSizeF(shown) * dpr).toSize()) {
        scaled_ = image.scaled((QSizeF(shown) * dpr).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(dpr);
    }
    const QPixmap& drawn = shown == own ? image : scaled_;
    QPainter painter(this);
    painter.drawPixmap(
        QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, drawn.deviceIndependentSize().toSize(), room), drawn);
}
