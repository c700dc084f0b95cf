// Draws the application icon and the logo mark as vector shapes at any size, so the
// PNGs in assets/ can be redrawn larger for scaled screens without going soft.
// Usage: draw_icons OUTPUT_DIR [SIZE]   (writes app_icon.png and logo_mark.png, SIZE px, 512 by default)

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

const QColor kGreen("#228d67");
const QColor kLightGreen("#2a936e");

// Both pictures are a green rounded square on a 256-unit canvas; painter is left on it.
QImage green_tile(int size, QPainter& painter, const QRectF& tile, qreal radius)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGreen);
    painter.drawRoundedRect(tile, radius, radius);
    return image;
}

QImage app_icon(int size)
{
    QPainter painter;
    QImage image = green_tile(size, painter, QRectF(16, 16, 224, 224), 48);
    // Zipper teeth: white links on the track, the other side's links a shade lighter.
    painter.setBrush(kLightGreen);
    for (const qreal y : {34.0, 88.0})
        painter.drawRect(QRectF(96, y, 17, 14));
    painter.drawRect(QRectF(144, 60, 17, 14));
    painter.setBrush(Qt::white);
    for (const qreal y : {38.0, 70.0, 102.0})
        painter.drawRect(QRectF(112, y, 33, 20));
    // The pull: a rounded ring.
    QPainterPath ring;
    ring.addRoundedRect(QRectF(92, 138, 73, 74), 12, 12);
    QPainterPath hole;
    hole.addRoundedRect(QRectF(108, 156, 41, 38), 5, 5);
    painter.drawPath(ring.subtracted(hole));
    painter.end();
    return image;
}

QImage logo_mark(int size)
{
    QPainter painter;
    QImage image = green_tile(size, painter, QRectF(10.7, 9.3, 237.3, 237.3), 58);
    // A bold "Z": two bars and the diagonal between them.
    QPainterPath z;
    z.moveTo(69, 69);
    z.lineTo(189, 69);
    z.lineTo(189, 98);
    z.lineTo(117, 165);
    z.lineTo(189, 165);
    z.lineTo(189, 197);
    z.lineTo(69, 197);
    z.lineTo(69, 168);
    z.lineTo(141, 101);
    z.lineTo(69, 101);
    z.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(z);
    painter.end();
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_icons OUTPUT_DIR [SIZE]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int size = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 512;
    if (size < 16)
        return 2;
    const bool written = app_icon(size).save(folder + QStringLiteral("/app_icon.png")) &&
        logo_mark(size).save(folder + QStringLiteral("/logo_mark.png"));
    return written ? 0 : 1;
}
