#pragma once

#include <QLabel>
#include <QPixmap>

// The image in path scaled down to fit a box of box × box (device-independent pixels)
// with as many device pixels as dpr asks for, so it stays sharp on a scaled screen; a null
// pixmap when the file is missing or unreadable. Never scaled up.
QPixmap image_for_box(const QString& path, int box, qreal dpr);

// A label for a picture: it asks for the picture's size but gives way in a crowded layout,
// drawing the whole picture smaller (never a clipped part of it) and nothing once there is
// too little room to make it out.
class ImageLabel : public QLabel {
public:
    explicit ImageLabel(QWidget* parent = nullptr);

    // Shows the file scaled for box, when it exists at this moment.
    void show_image(const QString& path, int box);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap scaled_;  // the pixmap at the size last drawn, when smaller than its own
};
