// The fixed light look: palette roles under a dark system scheme, and style rules that
// matter to the eye, checked on rendered pixels.

#include "window/main_window.h"
#include "support/gui.h"
#include "support/scripted_dialogs.h"
#include "styles/styles.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace test_support;

namespace {

// Renders the widget off screen with grab(), so nothing lying over it on the desktop can change
// the result. The coordinates are image pixels, which equal widget coordinates only at a device
// pixel ratio of 1.
QColor pixel(QWidget* widget, int x, int y)
{
    return widget->grab().toImage().pixelColor(x, y);
}

// Setting a role without naming a group sets it for active, inactive and disabled alike. Starting
// from these dark values, a light colour found later in one of these roles must come from
// apply_light_palette.
QPalette dark_palette()
{
    QPalette palette;
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        palette.setColor(role, QColor("#202020"));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, QColor("#f0f0f0"));
    return palette;
}

}  // namespace

// The application's style, palette and style sheet are set once for the whole run, while each test
// function and each data row gets a window of its own. A test may therefore disable buttons, add
// paths or move the progress bar without putting them back. Most checks render a widget and read a
// pixel at a spot chosen to miss text and borders, so a change of size or layout can break them as
// well as a change of colour.
class TestStyles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void palette_roles_are_light_in_every_group();
    void disabled_named_buttons_keep_their_colours();
    void drop_icon_is_a_green_circle();
    void progress_bar_is_twelve_pixels();
    void table_header_uses_the_table_rule();
    void selected_rows_use_the_table_rule();
    void dialogs_and_inputs_are_light();
    void focus_shows_in_the_style_colours_data();
    void focus_shows_in_the_style_colours();

private:
    // Shared by all tests: a file written here stays until the run ends.
    QTemporaryDir dir_;
    // Owned by the fixture: made in init() and deleted in cleanup().
    MainWindow* window_ = nullptr;
};

void TestStyles::initTestCase()
{
    // A fixed style keeps the expected pixel values independent of the desktop's own. The dark
    // palette has to come before the light one, which is then proven to override it.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(dark_palette());
    styles::apply_light_palette(*qApp);
    qApp->setStyleSheet(styles::APP_STYLE);
}

void TestStyles::init()
{
    window_ = new MainWindow(Resources {dir_.path()}, std::make_shared<ScriptedDialogs>());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void TestStyles::cleanup()
{
    // Runs after a failed test too, so no window is carried over into the next one.
    delete window_;
}

void TestStyles::palette_roles_are_light_in_every_group()
{
    const QPalette palette = QApplication::palette();
    // A palette stores its colours separately for each group. If only the active group were made
    // light, Window would still be #202020 in the other two.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(palette.color(group, QPalette::Window), QColor("#FFFFFF"));
        QCOMPARE(palette.color(group, QPalette::WindowText), QColor("#1F2933"));
        QCOMPARE(palette.color(group, QPalette::Base), QColor("#FFFFFF"));
        QCOMPARE(palette.color(group, QPalette::Text), QColor("#1F2933"));
        QCOMPARE(palette.color(group, QPalette::ButtonText), QColor("#1F2933"));
        QCOMPARE(palette.color(group, QPalette::Highlight), QColor("#00A47A"));
        QCOMPARE(palette.color(group, QPalette::PlaceholderText), QColor("#7A8B87"));
        QCOMPARE(palette.color(group, QPalette::Link), QColor("#007A5C"));
    }
}

void TestStyles::disabled_named_buttons_keep_their_colours()
{
    auto* cancel = window_->findChild<QPushButton*>("cancelButton");
    QVERIFY(!cancel->isEnabled());
    // Taken three pixels below the top edge, away from the label in the middle.
    QCOMPARE(pixel(cancel, cancel->width() / 2, 3), QColor("#ffffff"));

    parts(window_).compress_nav->setEnabled(false);
    parts(window_).extract_nav->setEnabled(false);
    QCOMPARE(pixel(parts(window_).compress_nav, 6, parts(window_).compress_nav->height() / 2), QColor("#228d67"));
    // rgba(255,255,255,0.75) over the sidebar's #f3f8f6.
    const QColor quick = pixel(parts(window_).extract_nav, 6, parts(window_).extract_nav->height() / 2);
    // The blend gives 0.75 * 255 + 0.25 * 243 = 252 for red and 0.75 * 255 + 0.25 * 248 = about
    // 253 for green. The limits leave room for rounding, yet the bare sidebar, 243 and 248, fails
    // both.
    QVERIFY2(quick.red() > 245 && quick.green() > 248, qPrintable(quick.name()));

    // A button that no named rule covers shows the disabled grey.
    QPushButton plain("plain", window_);
    // The button is on the stack with window_ as its parent; it detaches itself when the function
    // returns, before cleanup() deletes the window, so it is not deleted twice.
    plain.setEnabled(false);
    plain.resize(80, 30);
    // Fusion shades the face a little; it is grey, not white.
    const QColor grey = pixel(&plain, 6, 15);
    // 0xf1 is 241, so green may lie between 233 and 249; white, at 255, is outside that range.
    QVERIFY2(grey != QColor("#ffffff") && qAbs(grey.green() - 0xf1) <= 8, qPrintable(grey.name()));
}

void TestStyles::drop_icon_is_a_green_circle()
{
    auto* icon = window_->findChild<QLabel*>("dropIcon");
    QCOMPARE(icon->size(), QSize(50, 50));
    // The whole window is rendered, not the label alone, so that the corners hold what is drawn
    // behind the label.
    const QImage image = window_->grab().toImage();
    const QPoint origin = icon->mapTo(window_, QPoint(0, 0));
    // In a 50 by 50 label the circle has radius 25 around (25, 25). This point is 19 from the
    // centre and so inside; (1, 1) is about 34 away and so outside.
    QCOMPARE(image.pixelColor(origin + QPoint(6, 25)), QColor("#2a936e"));  // inside, left of the glyph
    QCOMPARE(image.pixelColor(origin + QPoint(1, 1)), QColor("#f8fcfa"));  // the corner shows the drop area
}

void TestStyles::progress_bar_is_twelve_pixels()
{
    QCOMPARE(parts(window_).progress_bar->height(), 12);
    parts(window_).progress_bar->setValue(100);
    // Row 6 is the middle of the 12 pixels. At 100 the fill covers this point, and at 0 the same
    // point shows the empty track.
    QCOMPARE(pixel(parts(window_).progress_bar, parts(window_).progress_bar->width() / 2, 6), QColor("#35a77d"));
    parts(window_).progress_bar->setValue(0);
    QCOMPARE(pixel(parts(window_).progress_bar, parts(window_).progress_bar->width() / 2, 6), QColor("#e9edeb"));
}

void TestStyles::table_header_uses_the_table_rule()
{
    QHeaderView* header = parts(window_).path_table->horizontalHeader();
    const QImage image = header->grab().toImage();
    // Sections count from 0, so this is the second column, a quarter of its width in. A section
    // starting at 100 and 200 wide would give 150.
    const int x = header->sectionPosition(1) + header->sectionSize(1) / 4;
    QCOMPARE(image.pixelColor(x, header->height() / 2), QColor("#fafbfb"));
    // The darkest text pixel is the table rule's grey, not the general header rule's darker one.
    QColor darkest("#ffffff");
    // Smoothed glyph edges are blends lighter than the text colour, so the darkest pixel in the
    // header is the text colour itself.
    for (int y = 0; y < image.height(); ++y)
        for (int column = 0; column < image.width(); ++column)
            if (image.pixelColor(column, y).lightness() < darkest.lightness())
                darkest = image.pixelColor(column, y);
    QCOMPARE(darkest, QColor("#7b8580"));
}

void TestStyles::selected_rows_use_the_table_rule()
{
    QFile file(dir_.filePath("a.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    window_->add_paths({file.fileName()});
    parts(window_).path_table->selectRow(0);
    QTableWidget* table = parts(window_).path_table;
    // visualRect() answers in viewport coordinates, so the viewport is grabbed below; an image of
    // the whole table would be shifted by its header.
    const QRect cell = table->visualRect(table->model()->index(0, 1));
    const QImage image = table->viewport()->grab().toImage();
    // Four pixels in from the cell's right edge, still inside the cell.
    QCOMPARE(image.pixelColor(cell.right() - 4, cell.center().y()), QColor("#e6f3ed"));
}

void TestStyles::dialogs_and_inputs_are_light()
{
    // Opened with show() and not exec(), which would block the test waiting for an answer.
    QMessageBox box(QMessageBox::Information, "title", "text", QMessageBox::Ok, window_);
    box.show();
    QCOMPARE(pixel(&box, 2, 2), QColor("#ffffff"));
    QLineEdit edit;
    edit.resize(120, 30);
    edit.show();
    // The field is empty, so its middle shows pure background. It has no parent, so its look comes
    // from the application-wide settings alone.
    QCOMPARE(pixel(&edit, 60, 15), QColor("#ffffff"));
    QCOMPARE(edit.palette().color(QPalette::Text), QColor("#1F2933"));
}

void TestStyles::focus_shows_in_the_style_colours_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QColor>("mark");
    // This button has a mark of its own: its face, #228d67 in the disabled check above, is almost
    // the #218963 the other controls use, which would hardly show on it.
    QTest::newRow("압축하기") << "compress" << QColor("#17372a");
    QTest::newRow("압축 해제") << "extract" << QColor("#218963");
    QTest::newRow("선택 삭제") << "remove" << QColor("#218963");
    QTest::newRow("item table") << "table" << QColor("#218963");
}

void TestStyles::focus_shows_in_the_style_colours()
{
    QFETCH(QString, control);
    QFETCH(QColor, mark);
    const WindowParts p = parts(window_);
    const QHash<QString, QWidget*> controls {
        {"compress", p.compress_nav}, {"extract", p.extract_nav}, {"remove", p.remove_button}, {"table", p.path_table}};
    // The data row's text must be one of the keys above; any other gives a null widget.
    QWidget* widget = controls.value(control);
    window_->activateWindow();
    // hasFocus() is true only in the active window, so activation has to be complete before focus
    // is set.
    QVERIFY(QTest::qWaitForWindowActive(window_));
    // One pixel in from the left edge at half height, where the focus mark is drawn.
    const QPoint edge(1, widget->height() / 2);
    const QColor unfocused = pixel(widget, edge.x(), edge.y());
    // Without this check a control that shows the mark colour all the time would pass.
    QVERIFY(unfocused != mark);
    // Focus is given with the reason the Tab key would give, as for a keyboard user.
    widget->setFocus(Qt::TabFocusReason);
    QVERIFY(widget->hasFocus());
    QCOMPARE(pixel(widget, edge.x(), edge.y()), mark);
}

QTEST_MAIN(TestStyles)
#include "test_styles.moc"
