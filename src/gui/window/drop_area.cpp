/*
 * Shows a static drop hint and turns a dropped selection into one paths_dropped signal.
 * dragEnterEvent lets a drag in when it carries at least one URL of whatever scheme, and dropEvent
 * then sorts out the URLs that name local files.
 */
#include "window/drop_area.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

DropArea::DropArea(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("dropArea"));
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 22);
    layout->setSpacing(6);
    layout->addStretch();

    auto* icon = new QLabel(QStringLiteral("⇧"), this);
    icon->setObjectName(QStringLiteral("dropIcon"));
    icon->setFixedSize(50, 50);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("파일 또는 폴더를 여기에 끌어놓으세요"), this);
    title->setObjectName(QStringLiteral("dropTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto* subtitle = new QLabel(QStringLiteral("여러 파일과 폴더를 한 번에 추가할 수 있습니다."), this);
    subtitle->setObjectName(QStringLiteral("dropSubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);
    layout->addStretch();
}

void DropArea::dragEnterEvent(QDragEnterEvent* event)
{
    // The scheme isn't checked yet, so a link dragged from a browser is let in here and filtered
    // out on the drop.
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty())
        event->acceptProposedAction();
}

void DropArea::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    // A drop of remote URLs alone emits nothing, so receivers can count on a list that isn't
    // empty.
    if (!paths.isEmpty())
        emit paths_dropped(paths);
    event->acceptProposedAction();
}
