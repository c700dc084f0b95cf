// The window on small and scaled screens: its sizes fitted to a screen's available area
// with the frame, moved inside it, and a 1280 × 720 screen (or 2560 × 1440 at 200 %) with
// the whole window on it, status row included; a crowded window scrolls rather than draw
// controls over each other, and shows the sidebar's picture whole or not at all.

#include "support/gui.h"
#include "support/scripted_dialogs.h"
#include "window/main_window.h"
#include "styles/styles.h"
#include "window/window_fit.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace test_support;

namespace {

// The sizes MainWindow asks for before any fitting. The size tests pass them to the fitting
// function, and the window tests expect a real window to come out with them wherever the screen
// allows, so they must match the window's own first and minimum sizes.
const QSize kFirst(1080, 720);
const QSize kMinimum(900, 620);
// A window manager's title bar and thin borders.
const QMargins kFrame(1, 24, 1, 1);

// The smallest rectangle holding the pixels that differ from the top-left one.
QRect drawn_area(const QImage& image)
{
    // The top-left pixel has to be background. That holds for a rounded square, whose corner
    // leaves it unpainted.
    const QRgb background = image.pixel(0, 0);
    // A null rectangle united with another gives the other, so the first differing pixel sets the
    // area and later ones widen it. If no pixel differs it stays empty, which crowded_window takes
    // as a picture left out.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                area |= QRect(x, y, 1, 1);
    return area;
}

}  // namespace

// The two fit tests check the arithmetic on plain rectangles, without a window; the last two check
// that a real MainWindow follows it on the test screen. Qt Test runs initTestCase first, and feeds
// each test the rows of the slot with the same name plus _data.
class TestWindowFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fit_window_size_data();
    void fit_window_size();
    void fit_window_position_data();
    void fit_window_position();
    void window_is_wholly_on_a_small_screen();
    void crowded_window_data();
    void crowded_window();
};

void TestWindowFit::initTestCase()
{
    // How crowded the sidebar is depends on the style sheet's button heights.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // Set on the application before any window is built, so that each MainWindow below is laid out
    // with it.
    qApp->setStyleSheet(styles::APP_STYLE);
}

void TestWindowFit::fit_window_size_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::newRow("1920×1080: own sizes") << QRect(0, 0, 1920, 1040) << kFrame << kFirst << kMinimum;
    // The frame adds 1 + 1 to the width and 24 + 1 to the height: 1080 + 2 = 1082 and 720 + 25 =
    // 745. One pixel less, in the next row, comes off the window's height.
    QTest::newRow("exactly enough") << QRect(0, 0, 1082, 745) << kFrame << kFirst << kMinimum;
    QTest::newRow("one pixel short in height") << QRect(0, 0, 1082, 744) << kFrame << QSize(1080, 719) << kMinimum;
    QTest::newRow("1280×720") << QRect(0, 0, 1280, 720) << kFrame << QSize(1080, 695) << kMinimum;
    // Only the size of the available area counts here, not its origin: 688 - 25 = 663.
    QTest::newRow("1280×720 under a 32 px panel") << QRect(0, 32, 1280, 688) << kFrame << QSize(1080, 663) << kMinimum;
    // Sizes are in device-independent pixels: 1920 / 1.5 = 1280 and 1080 / 1.5 = 720, hence the
    // same result as 1280×720.
    QTest::newRow("1920×1080 at 150 %") << QRect(0, 0, 1280, 720) << kFrame << QSize(1080, 695) << kMinimum;
    QTest::newRow("1366×768 with a panel") << QRect(0, 0, 1366, 728) << kFrame << QSize(1080, 703) << kMinimum;
    // 640 - 2 = 638 and 360 - 25 = 335 are both below 900×620. The minimum has to shrink as well,
    // or it would hold the window larger than the screen.
    QTest::newRow("1280×720 at 200 %: the minimum gives way")
        << QRect(0, 0, 640, 360) << kFrame << QSize(638, 335) << QSize(638, 335);
    // Width and height are fitted separately: 800 - 2 = 798 limits both widths, while the heights
    // 720 and 620 stay.
    QTest::newRow("narrow only") << QRect(0, 0, 800, 1000) << kFrame << QSize(798, 720) << QSize(798, 620);
    QTest::newRow("second screen to the right") << QRect(1920, 0, 1280, 720) << kFrame << QSize(1080, 695) << kMinimum;
    QTest::newRow("no frame") << QRect(0, 0, 1280, 720) << QMargins() << QSize(1080, 720) << kMinimum;
}

void TestWindowFit::fit_window_size()
{
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    // The leading :: reaches the free function; the test slot of the same name would hide it
    // otherwise.
    const WindowFit fit = ::fit_window_size(kFirst, kMinimum, available, frame);
    QCOMPARE(fit.size, size);
    QCOMPARE(fit.minimum, minimum);
}

void TestWindowFit::fit_window_position_data()
{
    QTest::addColumn<QRect>("frame_geometry");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("position");
    const QRect screen(0, 0, 1280, 720);
    QTest::newRow("inside stays") << QRect(100, 0, 1082, 720) << screen << QPoint(100, 0);
    QTest::newRow("below the edge moves up") << QRect(100, 50, 1082, 720) << screen << QPoint(100, 0);
    // 300 + 1082 passes the right edge at 1280, so x becomes 1280 - 1082 = 198.
    QTest::newRow("right of the edge moves left") << QRect(300, 0, 1082, 700) << screen << QPoint(198, 0);
    QTest::newRow("above and left move in") << QRect(-20, -10, 500, 500) << screen << QPoint(0, 0);
    QTest::newRow("under a top panel") << QRect(10, 0, 500, 500) << QRect(0, 32, 1280, 688) << QPoint(10, 32);
    // Lining up the right edges would give x = 1280 - 2000 = -720, with the title bar's start off
    // the screen; the top-left corner takes precedence.
    QTest::newRow("larger keeps the top-left inside") << QRect(50, 50, 2000, 900) << screen << QPoint(0, 0);
    // x rises from 1800 to the screen's left edge at 1920, and y falls to 0 because 100 + 720
    // passes the bottom at 720.
    QTest::newRow("second screen") << QRect(1800, 100, 1082, 720) << QRect(1920, 0, 1280, 720) << QPoint(1920, 0);
}

void TestWindowFit::fit_window_position()
{
    QFETCH(QRect, frame_geometry);
    QFETCH(QRect, available);
    QFETCH(QPoint, position);
    QCOMPARE(::fit_window_position(frame_geometry, available), position);
}

void TestWindowFit::window_is_wholly_on_a_small_screen()
{
    QTemporaryDir dir;
    MainWindow window(Resources {dir.path()}, std::make_shared<ScriptedDialogs>());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    // The numbers below hold only for the screen size requested at the end of the file.
    QCOMPARE(available.size(), QSize(1280, 720));
    const QMargins frame = window.windowHandle()->frameMargins();
    // The height follows from the frame the platform really reports, so the test holds with or
    // without a title bar.
    QTRY_COMPARE(window.size(), QSize(1080, 720 - frame.top() - frame.bottom()));
    QCOMPARE(window.minimumSize(), kMinimum);
    QVERIFY(available.contains(window.frameGeometry()));
    // With room for the page, it does not scroll.
    auto* page = window.findChild<QScrollArea*>("pageScroller");
    QVERIFY(!page->verticalScrollBar()->isVisible() && !page->horizontalScrollBar()->isVisible());
    const WindowParts p = parts(&window);
    for (QWidget* part : {static_cast<QWidget*>(p.status_label), static_cast<QWidget*>(p.progress_bar),
                          static_cast<QWidget*>(p.percent_label), static_cast<QWidget*>(p.clear_button)}) {
        // Global coordinates, because the parts may have different parents while the available
        // area is in screen terms.
        const QRect on_screen(part->mapToGlobal(QPoint(0, 0)), part->size());
        QVERIFY2(available.contains(on_screen) && part->isVisible(), qPrintable(part->objectName()));
    }
}

void TestWindowFit::crowded_window_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("the first size") << kFirst;
    QTest::newRow("the minimum size") << kMinimum;
    QTest::newRow("a 200 % screen's 640×360") << QSize(638, 335);
}

void TestWindowFit::crowded_window()
{
    QFETCH(QSize, size);
    // A folder that does not exist makes the lookup fall back to the source tree, so the picture
    // checked at the end is really loaded.
    MainWindow window(locate_resources(QStringLiteral("/nonexistent")), std::make_shared<ScriptedDialogs>());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The minimum goes first: resize() never goes below it, so 638×335 would otherwise end at the
    // window's former minimum.
    window.setMinimumSize(size);
    window.resize(size);
    QTRY_COMPARE(window.size(), size);

    // Where the page does not fit, it scrolls, and only then.
    auto* page = window.findChild<QScrollArea*>("pageScroller");
    const QSize needed = page->widget()->minimumSizeHint();
    QTRY_COMPARE(page->verticalScrollBar()->isVisible(), needed.height() > page->height());
    QTRY_COMPARE(page->horizontalScrollBar()->isVisible(), needed.width() > page->width());

    // No control is drawn over another.
    QList<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QPushButton*>(widget) || qobject_cast<QLabel*>(widget) ||
            qobject_cast<QProgressBar*>(widget) || qobject_cast<QTableWidget*>(widget) ||
            qobject_cast<DropArea*>(widget);
        // Hidden controls take no room, and unnamed ones could not be identified in the failure
        // message.
        if (control && widget->isVisible() && !widget->objectName().isEmpty())
            controls << widget;
    }
    // Guards against an empty pass: with few or no controls found, the pair loop would prove
    // nothing.
    QVERIFY(controls.size() >= 20);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            // A control inside another, such as a label in a drop area, overlaps it by design.
            if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i]))
                continue;
            const QRect a(controls[i]->mapToGlobal(QPoint(0, 0)), controls[i]->size());
            const QRect b(controls[j]->mapToGlobal(QPoint(0, 0)), controls[j]->size());
            // Controls that merely touch pass: one covering x 0 to 9 does not intersect one
            // starting at 10.
            QVERIFY2(
                a.isEmpty() || b.isEmpty() || !a.intersects(b),
                qPrintable(
                    QStringLiteral("%1 and %2 overlap").arg(controls[i]->objectName(), controls[j]->objectName())));
        }
    }

    // The sidebar's picture: the whole rounded square, smaller if need be (as wide as
    // high), or left out when there is too little room; never a clipped slice.
    auto* mascot = window.findChild<QLabel*>("mascot");
    const QImage image = mascot->grab().toImage();
    const QRect drawn = drawn_area(image);
    if (drawn.isEmpty())
        return;
    // A clipped picture gives itself away by its shape: 150 wide but 60 high differs by 90, far
    // beyond the 2 pixels allowed for the edges.
    QVERIFY2(qAbs(drawn.width() - drawn.height()) <= 2,
             qPrintable(QStringLiteral("%1×%2 drawn in %3×%4")
                            .arg(drawn.width())
                            .arg(drawn.height())
                            .arg(image.width())
                            .arg(image.height())));
    QVERIFY(drawn.width() <= 150 && drawn.height() <= 150);
}

// The screen of a 1280×720 monitor, or of 2560×1440 at 200 %.
MORVANE_TEST_MAIN_WITH_SCREEN(TestWindowFit, 1280, 720)
#include "test_window_fit.moc"
