// The main window's item list: adding (normalised, no duplicates, missing skipped),
// removing by path, by selection and all at once, drops, and the table's cells.

#include "window/drop_area.h"
#include "support/gui.h"
#include "support/platform.h"
#include "window/human_size.h"
#include "window/main_window.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace test_support;

namespace {

// The list holds paths in the platform's native form (backslashes on Windows).
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Makes a file of the given number of bytes, empty by default. The QFile closes when the helper
// returns, so the full size is on disk before the window looks at it. A failed QVERIFY leaves only
// this helper: the calling test runs on, already marked as failed.
void write_file(const QString& path, qint64 size = 0)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// Sends a drag-enter and a drop carrying the given URLs; returns whether the drop was accepted.
bool drop_urls(DropArea* area, const QList<QUrl>& urls, bool* enter_accepted = nullptr)
{
    // Both events only point to this object, so it has to outlive them. sendEvent returns after
    // the event is handled, which makes a local variable enough.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &enter);
    if (enter_accepted)
        *enter_accepted = enter.isAccepted();
    // The drop is sent whatever became of the drag-enter, so the two answers can be checked apart
    // from each other.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &drop);
    return drop.isAccepted();
}

}  // namespace

// Every test starts with an empty window over a fresh temporary folder, and either calls the
// window directly or clicks the widgets that parts() hands out. init() does not show the window: a
// test that needs painted pixels, cell positions or settled column widths shows it and waits for
// exposure itself. Tests with a matching _data function run once for each of its rows, with init()
// and cleanup() around each run.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void add_paths_normalises_and_skips_duplicates_and_missing();
    void add_paths_reports_the_total_even_when_nothing_is_new();
    void drops_take_local_files_only();
    void drop_of_a_link_loop_is_skipped();
    void table_cells_describe_each_entry();
    void name_cells_draw_their_marks_as_pictures();
    void vanished_entry_stays_listed_as_a_file();
    void row_button_removes_its_own_entry();
    void remove_selected_goes_from_the_highest_row_down();
    void nothing_is_selected_after_a_removal_data();
    void nothing_is_selected_after_a_removal();
    void clear_resets_list_and_progress();
    void name_column_follows_its_contents_data();
    void name_column_follows_its_contents();
    void every_row_button_removes_its_row_after_rebuilds();
    void quick_buttons_use_the_dialogs();

    void human_size_table_data();
    void human_size_table();
    void human_size_of_folders_and_missing_paths();

private:
    QTemporaryDir* dir_ = nullptr;
    std::shared_ptr<ScriptedDialogs> dialogs_;
    MainWindow* window_ = nullptr;
    QString path(const QString& name) const { return dir_->filePath(name); }
};

void TestMainWindow::init()
{
    dir_ = new QTemporaryDir;
    dialogs_ = std::make_shared<ScriptedDialogs>();
    // This folder is never created, so the window has to come up without any resource files.
    window_ = new MainWindow(Resources {dir_->filePath("no-resources")}, dialogs_);
}

void TestMainWindow::cleanup()
{
    // The window goes first, while the folder its entries lie in still exists.
    delete window_;
    delete dir_;
}

// A second name for a.txt: a symbolic link, or on Windows (where a link needs a privilege) the
// name in other letter case, which Windows takes for the same file.
void TestMainWindow::add_paths_normalises_and_skips_duplicates_and_missing()
{
    write_file(path("a.txt"));
    QVERIFY(QDir(dir_->path()).mkpath("folder"));
    QString other_name = path("A.TXT");
    if (!kWindows) {
        other_name = path("link-to-a");
        QVERIFY(QFile::link(path("a.txt"), other_name));
    }
    // The relative name "a.txt" means something only while the temporary folder is the current
    // one. The old folder is put back before the checks, because a failing QCOMPARE returns at
    // once and would leave later tests in a folder that cleanup() deletes.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir_->path());

    // Six arguments leave two entries: "a.txt", "folder/../a.txt", the second name and the last
    // path are all the same file, "folder/." is the folder itself, and missing.txt is dropped. The
    // entries keep the order in which they were first given.
    window_->add_paths(
        {"a.txt", path("folder/../a.txt"), other_name, path("missing.txt"), path("folder/."), path("a.txt")});
    QDir::setCurrent(previous);

    // The list holds resolved paths, and the temporary folder may itself lie behind a symbolic
    // link, so the expected paths have to start from its canonical form.
    const QString real_dir = QFileInfo(dir_->path()).canonicalFilePath();
    QCOMPARE(window_->paths(), QStringList({native(real_dir + "/a.txt"), native(real_dir + "/folder")}));
    QCOMPARE(parts(window_).path_table->rowCount(), 2);
    QCOMPARE(parts(window_).count_label->text(), QStringLiteral("추가된 항목 (2)"));
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("2개 항목이 추가되었습니다."));
}

void TestMainWindow::add_paths_reports_the_total_even_when_nothing_is_new()
{
    write_file(path("a.txt"));
    write_file(path("b.txt"));
    window_->add_paths({path("a.txt"), path("b.txt")});
    // Overwriting the label makes sure the text checked below was written by the second add_paths.
    // It gives the size of the whole list, 2, although that call added nothing.
    parts(window_).status_label->setText("something else");
    window_->add_paths({path("a.txt")});
    QCOMPARE(window_->paths().size(), 2);
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("2개 항목이 추가되었습니다."));
}

void TestMainWindow::drops_take_local_files_only()
{
    write_file(path("a.txt"));
    write_file(path("b.txt"));
    bool entered = false;
    // One drop mixes two local files, a web link and a repeat of the first file. It is accepted as
    // a whole, and the link and the repeat are left out, so four URLs make two entries.
    QVERIFY(drop_urls(parts(window_).drop_area,
                      {QUrl::fromLocalFile(path("a.txt")), QUrl("https://example.com/x.zip"),
                       QUrl::fromLocalFile(path("b.txt")), QUrl::fromLocalFile(path("a.txt"))},
                      &entered));
    QVERIFY(entered);
    QCOMPARE(window_->paths().size(), 2);
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("2개 항목이 추가되었습니다."));

    // Web links alone: accepted, nothing added, status untouched.
    parts(window_).status_label->setText("unchanged");
    QVERIFY(drop_urls(parts(window_).drop_area, {QUrl("https://example.com/y.zip")}, &entered));
    QVERIFY(entered);
    QCOMPARE(window_->paths().size(), 2);
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("unchanged"));

    // A drag without URLs is not accepted.
    QMimeData text;
    text.setText("plain text");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(parts(window_).drop_area, &enter);
    QVERIFY(!enter.isAccepted());
}

void TestMainWindow::drop_of_a_link_loop_is_skipped()
{
    SKIP_ON_WINDOWS("a link loop needs symbolic links, which Windows makes only with a privilege");
    // The link points to its own name, so it never resolves to a file and has no canonical path.
    // The answer of drop_urls is not checked here, as only the resulting list matters.
    QVERIFY(QFile::link(path("loop"), path("loop")));
    write_file(path("ok.txt"));
    drop_urls(parts(window_).drop_area, {QUrl::fromLocalFile(path("loop")), QUrl::fromLocalFile(path("ok.txt"))});
    QCOMPARE(window_->paths().size(), 1);
    QVERIFY(window_->paths().first().endsWith(native("/ok.txt")));
}

void TestMainWindow::table_cells_describe_each_entry()
{
    QVERIFY(QDir(dir_->path()).mkpath("사진"));
    write_file(path("report.txt"), 1536);
    window_->add_paths({path("사진"), path("report.txt")});
    const QString real_dir = QFileInfo(dir_->path()).canonicalFilePath();
    QTableWidget* table = parts(window_).path_table;

    // Rows stand in the order in which the paths were added, so row 0 is the folder and row 1 the
    // file.
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("📁  사진"));
    // Column 1 shows the folder that holds the entry, not the entry's full path.
    QCOMPARE(table->item(0, 1)->text(), QDir::toNativeSeparators(real_dir));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("--"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("폴더"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("📄  report.txt"));
    // 1536 bytes are 1.5 times 1024. A folder's size is not added up and shows as "--".
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("1.5 KB"));
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("파일"));
    // Each of the four text cells carries the entry's full path under Qt::UserRole, so a row can
    // be traced to its entry from any of them. Column 4 is left out because it holds a button
    // widget.
    for (int column = 0; column < 4; ++column)
        QCOMPARE(table->item(1, column)->data(Qt::UserRole).toString(), native(real_dir + "/report.txt"));
    auto* remove = qobject_cast<QPushButton*>(table->cellWidget(1, 4));
    QVERIFY(remove);
    QCOMPARE(remove->text(), QStringLiteral("×"));
    QCOMPARE(remove->objectName(), QStringLiteral("rowRemove"));
}

// The marks before the names are pictures of our own, whatever fonts the system has: the
// folder's and the page's own colours stand in the name cells, and the name follows the mark.
void TestMainWindow::name_cells_draw_their_marks_as_pictures()
{
    QVERIFY(QDir(dir_->path()).mkpath("folder"));
    write_file(path("page.txt"), 10);
    window_->add_paths({path("folder"), path("page.txt")});
    // Cells have a final place and painted pixels only once the window is really on screen.
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QTableWidget* table = parts(window_).path_table;
    // The viewport is grabbed rather than the table, because visualRect() counts from the
    // viewport's corner; the headers would shift every row.
    const QImage shown = table->viewport()->grab().toImage();
    // Tells whether any pixel in the square at the start of a row's name cell meets the condition.
    // Cell positions are in logical pixels and the image in device pixels, hence the factor: at a
    // ratio of 2, a cell whose top is 30 is scanned from image row 60. QRect's bottom() and
    // right() are already the last pixel inside, and the loops stop just before them.
    const auto has_pixel = [&shown, table](int row, const std::function<bool(QColor)>& wanted) {
        QRect cell = table->visualRect(table->model()->index(row, 0));
        cell.setWidth(cell.height());  // the mark stands at the cell's start
        const qreal ratio = shown.devicePixelRatio();
        for (int y = int(cell.top() * ratio); y < int(cell.bottom() * ratio); ++y) {
            for (int x = int(cell.left() * ratio); x < int(cell.right() * ratio); ++x) {
                if (wanted(shown.pixelColor(x, y)))
                    return true;
            }
        }
        return false;
    };
    // The folder's front is a flat fill, so one pixel of exactly this colour is enough and no
    // tolerance is needed.
    const auto folder_front = [](QColor colour) { return colour.rgb() == qRgb(0xf6, 0xcd, 0x6a); };
    // The page's blue-grey outline, blended with the white around it.
    const auto page_outline = [](QColor colour) {
        // A pixel like (150, 165, 185) passes: blue is 35 above red, blue is below 235, and green
        // is above red. White fails because blue minus red is 0, and the folder's yellow fails
        // because its blue is far below its red.
        return colour.blue() - colour.red() >= 12 && colour.blue() < 235 && colour.green() > colour.red();
    };
    QVERIFY(has_pixel(0, folder_front));
    // The page's row must not show the folder's colour, which also proves that the scan stays
    // within the row it was asked for.
    QVERIFY(!has_pixel(1, folder_front));
    QVERIFY(has_pixel(1, page_outline));
    // The cell keeps its text; the column is as wide as a mark and the name need.
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("📄  page.txt"));
    // A lower bound only: the width of the name plus one font height for the mark. Margins may
    // make the column wider.
    const QFontMetrics metrics(table->font());
    QVERIFY(table->columnWidth(0) >= metrics.horizontalAdvance(QStringLiteral("page.txt")) + metrics.height());
}

void TestMainWindow::vanished_entry_stays_listed_as_a_file()
{
    QVERIFY(QDir(dir_->path()).mkpath("gone"));
    window_->add_paths({path("gone")});
    // The folder is deleted while it is listed, and the next add_paths refreshes its row as well.
    // With nothing on disk to look at, the entry falls back to the file mark, the file kind and an
    // unknown size, but it is not dropped.
    QVERIFY(QDir(path("gone")).removeRecursively());
    write_file(path("other.txt"));
    window_->add_paths({path("other.txt")});
    QCOMPARE(window_->paths().size(), 2);
    QCOMPARE(parts(window_).path_table->item(0, 0)->text(), QStringLiteral("📄  gone"));
    QCOMPARE(parts(window_).path_table->item(0, 2)->text(), QStringLiteral("--"));
    QCOMPARE(parts(window_).path_table->item(0, 3)->text(), QStringLiteral("파일"));
}

void TestMainWindow::row_button_removes_its_own_entry()
{
    for (const char* name : {"a", "b", "c"})
        write_file(path(name));
    window_->add_paths({path("a"), path("b"), path("c")});
    // Column 4 holds the "×" buttons, so this one stands in the row of b.
    qobject_cast<QPushButton*>(parts(window_).path_table->cellWidget(1, 4))->click();
    QCOMPARE(window_->paths().size(), 2);
    QVERIFY(window_->paths().at(0).endsWith(native("/a")));
    QVERIFY(window_->paths().at(1).endsWith(native("/c")));
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("2개 항목이 남았습니다."));
    // The rebuilt row 1 now belongs to c.
    qobject_cast<QPushButton*>(parts(window_).path_table->cellWidget(1, 4))->click();
    QCOMPARE(window_->paths().size(), 1);
    QVERIFY(window_->paths().at(0).endsWith(native("/a")));
}

void TestMainWindow::remove_selected_goes_from_the_highest_row_down()
{
    for (const char* name : {"a", "b", "c", "d"})
        write_file(path(name));
    window_->add_paths({path("a"), path("b"), path("c"), path("d")});
    QTableWidget* table = parts(window_).path_table;
    // Rows 0 and 2 are a and c. Removed from the top, a would go first, c would slip to row 1, and
    // removing row 2 would then take d. Leaving exactly b and d shows that this does not happen.
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Select without Clear adds this row to the selection instead of replacing the first one.
    table->selectionModel()->select(table->model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    parts(window_).remove_button->click();
    QCOMPARE(window_->paths().size(), 2);
    QVERIFY(window_->paths().at(0).endsWith(native("/b")));
    QVERIFY(window_->paths().at(1).endsWith(native("/d")));
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("2개 항목이 남았습니다."));

    // With nothing selected the call has to leave the list alone, and the label still gives the
    // right total.
    table->clearSelection();
    window_->remove_selected();
    QCOMPARE(window_->paths().size(), 2);
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("2개 항목이 남았습니다."));
}

void TestMainWindow::nothing_is_selected_after_a_removal_data()
{
    QTest::addColumn<QString>("removal");
    // How many of the six entries remain: two selected rows removed leave 4, one row's button
    // leaves 5, and clearing followed by adding the same names again gives 6.
    QTest::addColumn<int>("left");
    QTest::newRow("선택 삭제") << "selected" << 4;
    QTest::newRow("a row's ×") << "row button" << 5;
    QTest::newRow("전체 비우기, then the same items again") << "clear" << 6;
}

void TestMainWindow::nothing_is_selected_after_a_removal()
{
    QFETCH(QString, removal);
    QFETCH(int, left);
    QStringList names;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        write_file(path(name));
        names << path(name);
    }
    // The clicks below are aimed at cell positions, which need a window that is laid out and
    // shown.
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    window_->add_paths(names);
    QTableWidget* table = parts(window_).path_table;
    // With Ctrl held, the second click adds row 5 to the selection instead of moving it there.
    // Real clicks are used so that the selection comes about as it does for a user.
    for (const int row : {1, 5}) {
        const QRect cell = table->visualRect(table->model()->index(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    }
    QCOMPARE(table->selectionModel()->selectedRows().size(), 2);

    if (removal == "selected") {
        parts(window_).remove_button->click();
    } else if (removal == "row button") {
        // Row 0 is not among the selected rows. When a goes, b moves up to row 0, so a selection
        // kept by row number would now lie on c, which was never clicked.
        qobject_cast<QPushButton*>(table->cellWidget(0, 4))->click();
    } else {
        parts(window_).clear_button->click();
        window_->add_paths(names);
    }
    QCOMPARE(window_->paths().size(), left);
    // selectedRows() lists only rows selected in all their columns, so selectedItems() is checked
    // as well to catch a row that is still selected in part.
    QVERIFY(table->selectionModel()->selectedRows().isEmpty());
    QVERIFY(table->selectedItems().isEmpty());
    // A second 선택 삭제 removes nothing the user never chose.
    parts(window_).remove_button->click();
    QCOMPARE(window_->paths().size(), left);
}

void TestMainWindow::clear_resets_list_and_progress()
{
    write_file(path("a"));
    window_->add_paths({path("a")});
    // The bar and its label are set by hand to what a finished job shows, so no command has to run
    // for the reset to be visible.
    parts(window_).progress_bar->setValue(100);
    parts(window_).percent_label->setText("100%");
    parts(window_).clear_button->click();
    QVERIFY(window_->paths().isEmpty());
    QCOMPARE(parts(window_).path_table->rowCount(), 0);
    QCOMPARE(parts(window_).count_label->text(), QStringLiteral("추가된 항목 (0)"));
    QCOMPARE(parts(window_).progress_bar->value(), 0);
    QCOMPARE(parts(window_).percent_label->text(), QStringLiteral("0%"));
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("목록을 비웠습니다."));
}

void TestMainWindow::name_column_follows_its_contents_data()
{
    QTest::addColumn<QString>("removal");
    QTest::addColumn<bool>("short_name_left");
    QTest::newRow("전체 비우기") << "clear" << false;
    QTest::newRow("선택 삭제 of every row") << "selected" << false;
    QTest::newRow("the long name's ×") << "row button" << true;
}

// A very long name widens the name column; once it is gone the column is as wide as what is
// left in it, also when nothing is.
void TestMainWindow::name_column_follows_its_contents()
{
    QFETCH(QString, removal);
    QFETCH(bool, short_name_left);
    write_file(path("a"));
    // 200 letters are far wider than any heading, yet within the 255 that common file systems
    // allow for a name.
    write_file(path(QString(200, QLatin1Char('n'))));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QTableWidget* table = parts(window_).path_table;
    // Pending events are handled before the width is read, so layout work that is still posted
    // counts.
    const auto name_width = [table] {
        QCoreApplication::processEvents();
        return table->columnWidth(0);
    };
    // This width and short_width are the references for the end: the column has to come back to
    // exactly one of them, not merely become narrower.
    const int empty_width = name_width();
    window_->add_paths({path("a")});
    const int short_width = name_width();
    window_->add_paths({path(QString(200, QLatin1Char('n')))});
    // More than 500 pixels for 200 letters is only 2.5 a letter, which holds for ordinary fonts.
    // The check is repeated for a while because the width may settle late.
    QTRY_VERIFY(name_width() > short_width + 500);

    if (removal == "clear") {
        parts(window_).clear_button->click();
    } else if (removal == "selected") {
        table->selectAll();
        parts(window_).remove_button->click();
    } else {
        // "a" was added first, so the long name stands in row 1.
        qobject_cast<QPushButton*>(table->cellWidget(1, 4))->click();
    }
    QCOMPARE(window_->paths().size(), short_name_left ? 1 : 0);
    QTRY_COMPARE(name_width(), short_name_left ? short_width : empty_width);
}

// Rows keep their "×" across rebuilds: each one still removes the entry its row shows now, and
// rows that went away take theirs with them.
void TestMainWindow::every_row_button_removes_its_row_after_rebuilds()
{
    for (const char* name : {"a", "b", "c", "d", "e"})
        write_file(path(name));
    window_->add_paths({path("a"), path("b"), path("c"), path("d"), path("e")});
    QTableWidget* table = parts(window_).path_table;
    // A QPointer turns null when its widget is destroyed. Removing one of five entries leaves rows
    // 0 to 3, so the button of row 4 has to go.
    QPointer<QWidget> last_button = table->cellWidget(4, 4);
    qobject_cast<QPushButton*>(table->cellWidget(1, 4))->click();
    QCOMPARE(window_->paths().size(), 4);
    QVERIFY(!window_->paths().contains(QFileInfo(path("b")).canonicalFilePath()));
    // Objects given to deleteLater() are normally destroyed only when control returns to the event
    // loop, which does not happen inside this test. Sending the deferred deletions by hand makes
    // the next check meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!last_button);
    // Each button removes the entry its row shows now, and only that one.
    while (table->rowCount() > 0) {
        // The middle row is taken each time so that rows below it have to move up: with 4, 3, 2
        // and 1 rows left, that is row 2, 1, 1 and 0.
        const int row = table->rowCount() / 2;
        auto* button = qobject_cast<QPushButton*>(table->cellWidget(row, 4));
        QVERIFY(button);
        QCOMPARE(button->objectName(), QStringLiteral("rowRemove"));
        // The path is read before the click, since the rebuild gives the row another entry or
        // takes it away.
        const QString shown = table->item(row, 0)->data(Qt::UserRole).toString();
        QStringList expected = window_->paths();
        // removeAll() returns how many entries it took out, so 1 proves that the path shown is in
        // the list exactly once. What is left is the list the click has to produce.
        QCOMPARE(expected.removeAll(shown), 1);
        button->click();
        QCOMPARE(window_->paths(), expected);
        QCOMPARE(table->rowCount(), expected.size());
    }
}

void TestMainWindow::quick_buttons_use_the_dialogs()
{
    write_file(path("a"));
    // No answer is queued yet, so the scripted dialog acts as if the user had cancelled, and the
    // status keeps its starting text. The call is recorded all the same, with the starting folder
    // as its text.
    parts(window_).add_files_button->click();  // cancelled
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("준비됨"));
    QCOMPARE(dialogs_->calls.last().title, QStringLiteral("압축할 파일 선택"));
    QCOMPARE(dialogs_->calls.last().text, QDir::homePath());
    QCOMPARE(dialogs_->calls.last().filter, QStringLiteral("모든 파일 (*)"));

    // An answer has to be queued before the click, because the dialog is asked while click() runs.
    dialogs_->open_many_answers.enqueue({path("a")});
    parts(window_).add_files_button->click();
    QCOMPARE(window_->paths().size(), 1);

    // The folder added is the one that holds a. A folder and a file inside it are separate
    // entries, hence two.
    dialogs_->directory_answers.enqueue(dir_->path());
    parts(window_).add_folder_button->click();
    QCOMPARE(dialogs_->calls.last().title, QStringLiteral("압축할 폴더 선택"));
    QCOMPARE(window_->paths().size(), 2);
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("2개 항목이 추가되었습니다."));
}

void TestMainWindow::human_size_table_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.0 KB";
    // 1280 / 1024 is exactly 1.25, halfway between two tenths, and goes to the even one, 1.2.
    // Rounding halves up would give 1.3.
    QTest::newRow("1280 ties to even") << qint64(1280) << "1.2 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    // 1792 / 1024 is exactly 1.75, and here the even tenth is the upper one, 1.8. Together with
    // the row for 1280 this tells rounding to even from always rounding up or down.
    QTest::newRow("1792 ties to even") << qint64(1792) << "1.8 KB";
    // The unit is chosen before rounding: 1048575 / 1024 is about 1023.999, still below 1024, so
    // it stays in KB and only then rounds to 1024.0.
    QTest::newRow("1048575 stays KB") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("1 MiB") << qint64(1048576) << "1.0 MB";
    // TB is the largest unit, so the number grows past 1023 instead of moving on. The first factor
    // is a qint64 so that the whole product is worked out in 64 bits; it would overflow an int.
    QTest::newRow("1 PiB in TB") << qint64(1024) * 1024 * 1024 * 1024 * 1024 << "1024.0 TB";
}

void TestMainWindow::human_size_table()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, shown);
    QCOMPARE(human_size_of_bytes(bytes), shown);
}

void TestMainWindow::human_size_of_folders_and_missing_paths()
{
    write_file(path("f"), 1280);
    QCOMPARE(human_size(path("f")), QStringLiteral("1.2 KB"));
    // A folder and a path that does not exist both give "--", so the text alone does not tell them
    // apart.
    QCOMPARE(human_size(dir_->path()), QStringLiteral("--"));
    QCOMPARE(human_size(path("missing")), QStringLiteral("--"));
    // A link shows its target's size (Windows makes symbolic links only with a privilege).
    if (!kWindows) {
        QVERIFY(QFile::link(path("f"), path("link")));
        QCOMPARE(human_size(path("link")), QStringLiteral("1.2 KB"));
    }
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
