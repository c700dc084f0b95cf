/*
 * Sizes its page by hand at each resize: as large as the viewport allows, but not below the page's
 * minimum.
 */
#include "window/page_scroller.h"

#include <QScrollBar>

PageScroller::PageScroller(QWidget* page, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("pageScroller"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(false);
    setWidget(page);
}

void PageScroller::resizeEvent(QResizeEvent* event)
{
    QSize room = maximumViewportSize();
    const QSize minimum = widget()->minimumSizeHint();
    const bool scrolls_down = minimum.height() > room.height();
    // One bar can call for the other. With a page minimum of 900 × 620 and room for 910 × 600, a
    // 16 pixel vertical bar leaves 894, so the horizontal one is needed too.
    if (scrolls_down)
        room.rwidth() -= verticalScrollBar()->sizeHint().width();
    if (minimum.width() > room.width()) {
        room.rheight() -= horizontalScrollBar()->sizeHint().height();
        if (!scrolls_down && minimum.height() > room.height())
            room.rwidth() -= verticalScrollBar()->sizeHint().width();
    }
    widget()->resize(room.expandedTo(minimum));
    QScrollArea::resizeEvent(event);
}
