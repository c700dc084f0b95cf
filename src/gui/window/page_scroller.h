#pragma once

#include <QScrollArea>

// Holds the window's page at the viewport's size, never smaller than the page's layout
// minimum: on a screen too small for that (a small screen at 200 %) the page scrolls
// instead of its controls being drawn over each other; with room, no scroll bar shows.
// (QScrollArea's own resizing goes by the page's preferred height, as its sidebar text
// wraps, and would show a scroll bar wherever the window is below that height.)
class PageScroller : public QScrollArea {
public:
    explicit PageScroller(QWidget* page, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
