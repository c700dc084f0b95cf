// The window from the keyboard: Tab and Shift+Tab go round the controls (the table is one
// stop, whatever its rows), and Return, Enter and Space press the focused button.

#include "support/gui.h"
#include "support/scripted_dialogs.h"
#include "window/main_window.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace test_support;

// Checks focus order and button activation on a MainWindow that is shown and active. QtTest calls
// init() before and cleanup() after each data row, so every row starts with a new window and three
// added files, whatever the last key press changed. stops() fixes the expected order and the tests
// index into it: 0 to 5 are buttons and 6 is the table.
class TestWindowKeyboard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void no_control_has_focus_until_tab();
    void tab_goes_round_the_controls_data();
    void tab_goes_round_the_controls();
    void keys_press_the_focused_button_data();
    void keys_press_the_focused_button();

private:
    QList<QWidget*> stops() const;

    QTemporaryDir dir_;
    std::shared_ptr<ScriptedDialogs> dialogs_;
    // Made in init() without a parent widget, so cleanup() has to delete it.
    MainWindow* window_ = nullptr;
};

void TestWindowKeyboard::init()
{
    dialogs_ = std::make_shared<ScriptedDialogs>();
    window_ = new MainWindow(Resources {dir_.filePath("no-resources")}, dialogs_);
    QStringList files;
    for (const char* name : {"a", "b", "c"}) {
        QFile file(dir_.filePath(name));
        // WriteOnly creates the file or empties it, so the same three names serve for every row
        // although dir_ outlives the window.
        QVERIFY(file.open(QIODevice::WriteOnly));
        files << file.fileName();
    }
    window_->add_paths(files);
    window_->show();
    // Activation is only a request to the window system. QApplication::focusWidget() belongs to
    // the active window, so the tests must not start before the wait below succeeds.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
}

void TestWindowKeyboard::cleanup()
{
    delete window_;
}

// The controls in page order; the cancel button waits disabled and is passed over.
QList<QWidget*> TestWindowKeyboard::stops() const
{
    const WindowParts p = parts(window_);
    return {p.compress_nav,  p.extract_nav,  p.add_files_button, p.add_folder_button,
            p.remove_button, p.clear_button, p.path_table};
}

void TestWindowKeyboard::no_control_has_focus_until_tab()
{
    QVERIFY(!stops().contains(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), parts(window_).compress_nav);
}

void TestWindowKeyboard::tab_goes_round_the_controls_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::newRow("Tab") << false;
    QTest::newRow("Shift+Tab") << true;
}

void TestWindowKeyboard::tab_goes_round_the_controls()
{
    QFETCH(bool, backwards);
    QList<QWidget*> expected = stops();
    if (backwards)
        std::reverse(expected.begin(), expected.end());
    // Backwards the list is reversed first, so the walk starts on the table and step 1 expects
    // clear_button.
    expected.first()->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), expected.first());

    // Twice round, from a table that has rows.
    for (int step = 1; step <= 2 * expected.size(); ++step) {
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab. A failed
        // check below leaves the function, so a null focus widget from one step is not clicked in
        // the next.
        QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* focused = QApplication::focusWidget();
        // With seven stops the walk takes 14 steps: step 7 expects index 0 again and step 8 index
        // 1.
        QVERIFY2(
            focused == expected.at(step % expected.size()),
            qPrintable(QStringLiteral("step %1: %2 \"%3\"")
                           .arg(step)
                           .arg(focused ? focused->objectName() : QStringLiteral("nothing"))
                           .arg(focused && focused->inherits("QPushButton") ? static_cast<QPushButton*>(focused)->text()
                                                                            : QString())));
    }
}

void TestWindowKeyboard::keys_press_the_focused_button_data()
{
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("key");
    // Stops 0 to 5 are the buttons; index 6 is the table, which the cast to QPushButton in the
    // test would turn into null.
    for (int stop = 0; stop < 6; ++stop) {
        QTest::addRow("button %d, Return", stop) << stop << int(Qt::Key_Return);
        QTest::addRow("button %d, Enter", stop) << stop << int(Qt::Key_Enter);
        QTest::addRow("button %d, Space", stop) << stop << int(Qt::Key_Space);
    }
}

void TestWindowKeyboard::keys_press_the_focused_button()
{
    QFETCH(int, stop);
    QFETCH(int, key);
    auto* button = qobject_cast<QPushButton*>(stops().at(stop));
    button->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(button, &QPushButton::clicked);
    // Key_Enter is the key on the numeric pad, so it carries the keypad modifier; Key_Return is
    // the main one.
    QTest::keyClick(button, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(clicked.size(), 1);
}

QTEST_MAIN(TestWindowKeyboard)
#include "test_window_keyboard.moc"
