// A window on the host's X server that drags the files named on its command line, as a file
// manager does: tests/windows/check_windows.sh presses the mouse on it with xdotool and lets go
// over the Windows program under wine, which receives a real drop (XDND, taken by wine to the
// program's OLE drop target).
// Usage: drag_source FILE...      (prints the drop's outcome, then ends)

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

class DragSource : public QLabel {
public:
    explicit DragSource(QList<QUrl> urls) : QLabel(QStringLiteral("drag me")), urls_(std::move(urls))
    {
        setWindowTitle(QStringLiteral("drag source"));
        setAlignment(Qt::AlignCenter);
        resize(160, 120);
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* data = new QMimeData;
        data->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("dropped: %d\n", static_cast<int>(action));
        std::fflush(stdout);
        QApplication::quit();
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& path : QApplication::arguments().mid(1))
        urls << QUrl::fromLocalFile(path);
    DragSource source(urls);
    source.move(0, 0);
    source.show();
    return QApplication::exec();
}
