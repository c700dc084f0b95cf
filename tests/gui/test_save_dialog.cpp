// The save dialog's name follows the chosen filter's whole extension: Qt's own dialog
// (driven as a user does, with the keyboard on the filter list), the dialog seam's answer,
// and the naming rule alone.

#include "commands/compress_command.h"
#include "dialogs/dialogs.h"
#include "dialogs/save_name.h"

#include "zip_service/formats.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Two routes lead to a saved name: name_for_extension rewrites the name shown when the filter
// changes, and native_save_name mends what a system's own dialog hands back. Both results are then
// passed through zip_service::ensure_archive_extension with the filter's format key, and that step
// must not change a name the user has already seen. The tests with real dialogs work Qt's widgets
// by key presses and compare the name shown with the answer. They count on the order of
// compress_filters(): rows 0 to 5 are ZIP, TAR, TGZ, TAR.GZ, TBZ2 and TAR.BZ2.
class TestSaveDialog : public QObject {
    Q_OBJECT

private slots:
    void filter_extension_of_each_offered_filter();
    void name_for_extension_data();
    void name_for_extension();
    void native_dialog_name_data();
    void native_dialog_name();
    void qt_dialog_follows_the_filter_data();
    void qt_dialog_follows_the_filter();
    void qt_dialogs_answer_with_the_name_shown();
};

void TestSaveDialog::filter_extension_of_each_offered_filter()
{
    // One side is read from the label the user sees, the other looked up by format key. If they
    // differed, the dialog would show one extension and the file would get another.
    for (const ArchiveFilter& filter : compress_filters())
        QCOMPARE(filter_extension(filter.label), zip_service::archive_extension(filter.format_key));
    // A bare "*" names no extension, and of several patterns the first one counts, as the next
    // check shows.
    QCOMPARE(filter_extension(QStringLiteral("모든 파일 (*)")), QString());
    QCOMPARE(filter_extension(QStringLiteral("Images (*.png *.jpg)")), QStringLiteral(".png"));
}

void TestSaveDialog::name_for_extension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("creatable extension replaced") << "one.zip"
                                                  << ".tar.gz"
                                                  << "one.tar.gz";
    QTest::newRow("compound replaced whole") << "one.tar.bz2"
                                             << ".zip"
                                             << "one.zip";
    // The old extension is recognised in any letter case, the rest of the name keeps its own case,
    // and the new extension is written as the filter has it.
    QTest::newRow("any case") << "Report.TGZ"
                              << ".tbz2"
                              << "Report.tbz2";
    // A name that already ends in the wanted extension is left alone, upper case included.
    QTest::newRow("already the extension, any case") << "BACKUP.TAR.GZ"
                                                     << ".tar.gz"
                                                     << "BACKUP.TAR.GZ";
    // ".2" is not an archive extension, so nothing is cut off and ".tar" goes after it.
    QTest::newRow("a version number is the user's") << "release-v1.2"
                                                    << ".tar"
                                                    << "release-v1.2.tar";
    // ".tar.zip" is not a compound extension like ".tar.gz": only ".zip" is replaced, and
    // "report.tar" is the name that stays.
    QTest::newRow(".tar before .zip is the user's") << "report.tar.zip"
                                                    << ".tgz"
                                                    << "report.tar.tgz";
    QTest::newRow(".tar before .zip kept for ZIP") << "report.tar.zip"
                                                   << ".zip"
                                                   << "report.tar.zip";
    // ".gz" alone is not replaced, although ".tar.gz" is, so the result carries both.
    QTest::newRow("a suffix no creatable format has") << "one.gz"
                                                      << ".tar.gz"
                                                      << "one.gz.tar.gz";
    QTest::newRow("jar is not replaced") << "app.jar"
                                         << ".zip"
                                         << "app.jar.zip";
    QTest::newRow("no suffix: appended") << "backup"
                                         << ".tar"
                                         << "backup.tar";
    QTest::newRow("other suffix: appended") << "notes.txt"
                                            << ".zip"
                                            << "notes.txt.zip";
    // Taking ".zip" away leaves ".tar", which counts as the name here and is not removed in turn.
    QTest::newRow("stem .tar kept when nothing else is left") << ".tar.zip"
                                                              << ".tgz"
                                                              << ".tar.tgz";
    // Once ".zip" is taken away no name is left, so the default archive name steps in.
    QTest::newRow("nothing left before the extension") << ".zip"
                                                       << ".tar"
                                                       << "MorvaneArchive.tar";
    // Only the part after the last slash is changed.
    QTest::newRow("typed folder kept") << "sub/one.zip"
                                       << ".tgz"
                                       << "sub/one.tgz";
    // Nothing typed stays nothing: no default name is put in, unlike for ".zip" alone.
    QTest::newRow("empty stays empty") << ""
                                       << ".zip"
                                       << "";
    QTest::newRow("a folder alone stays") << "sub/"
                                          << ".zip"
                                          << "sub/";
    // An extension that belongs to no archive format leaves the name as it is, and nothing is
    // appended.
    QTest::newRow("not an archive filter") << "one.zip"
                                           << ".png"
                                           << "one.zip";
    QTest::newRow("Korean") << "사진 모음.zip"
                            << ".tar.bz2"
                            << "사진 모음.tar.bz2";
}

// The dialog shows the name the extension fix will keep: what the user sees is what is saved.
void TestSaveDialog::name_for_extension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    // The leading "::" is needed: inside the class, the plain name would find this test slot and
    // not the function under test.
    QCOMPARE(::name_for_extension(name, extension), expected);
    for (const ArchiveFilter& filter : compress_filters()) {
        // Only the filter with this row's extension is checked, so the ".png" row matches none.
        // Names that are empty or end in a slash are passed over because they hold no file name to
        // extend.
        if (filter_extension(filter.label) == extension && !name.isEmpty() && !name.endsWith('/'))
            QCOMPARE(zip_service::ensure_archive_extension("/tmp/" + name, filter.format_key), "/tmp/" + expected);
    }
}

void TestSaveDialog::native_dialog_name_data()
{
    QTest::addColumn<QString>("returned");  // what the system's dialog gave back
    QTest::addColumn<QString>("extension");  // of the filter chosen there
    QTest::addColumn<QString>("expected");  // after the extension fix that follows
    // The proposal "MorvaneArchive.zip", one type chosen: the dialog swaps the last suffix.
    QTest::newRow("zip to tar.gz") << "C:/Users/a/Downloads/MorvaneArchive.gz"
                                   << ".tar.gz"
                                   << "C:/Users/a/Downloads/MorvaneArchive.tar.gz";
    QTest::newRow("zip to tar.bz2") << "MorvaneArchive.bz2"
                                    << ".tar.bz2"
                                    << "MorvaneArchive.tar.bz2";
    QTest::newRow("tgz to tar.gz") << "one.gz"
                                   << ".tar.gz"
                                   << "one.tar.gz";
    QTest::newRow("zip to tgz") << "one.tgz"
                                << ".tgz"
                                << "one.tgz";
    QTest::newRow("zip to tar") << "one.tar"
                                << ".tar"
                                << "one.tar";
    // From a two-part extension, the ".tar" before the new suffix is what is left of it.
    QTest::newRow("tar.gz to zip") << "one.tar.zip"
                                   << ".zip"
                                   << "one.zip";
    QTest::newRow("tar.gz to tgz") << "one.tar.tgz"
                                   << ".tgz"
                                   << "one.tgz";
    QTest::newRow("tar.gz to tar") << "one.tar.tar"
                                   << ".tar"
                                   << "one.tar";
    QTest::newRow("tar.gz to tar.bz2") << "one.tar.bz2"
                                       << ".tar.bz2"
                                       << "one.tar.bz2";
    // Down the type list past TAR.GZ, the dialog leaves the ".gz" it made for the next types.
    QTest::newRow("tar.gz to tbz2") << "MorvaneArchive.gz"
                                    << ".tbz2"
                                    << "MorvaneArchive.tbz2";
    QTest::newRow("tar.gz to tar.bz2") << "MorvaneArchive.gz"
                                       << ".tar.bz2"
                                       << "MorvaneArchive.tar.bz2";
    QTest::newRow("tar.bz2 to zip") << "one.bz2"
                                    << ".zip"
                                    << "one.zip";
    QTest::newRow("tar.bz2 to tgz") << "one.bz2"
                                    << ".tgz"
                                    << "one.tgz";
    // The filter's suffix put after a suffix the dialog did not take for the old type's.
    QTest::newRow("gz then tbz2 appended") << "MorvaneArchive.gz.tbz2"
                                           << ".tbz2"
                                           << "MorvaneArchive.tbz2";
    QTest::newRow("gz then bz2 appended") << "MorvaneArchive.gz.bz2"
                                          << ".tar.bz2"
                                          << "MorvaneArchive.tar.bz2";
    // Both endings go, ".zip" and the ".tar.gz" before it, so that "one" is left to take the new
    // extension.
    QTest::newRow("tar.gz then zip appended") << "one.tar.gz.zip"
                                              << ".zip"
                                              << "one.zip";
    // The part before the suffix keeps its capitals, while the extension comes out in the filter's
    // spelling.
    QTest::newRow("upper case kept") << "ONE.GZ"
                                     << ".tar.gz"
                                     << "ONE.tar.gz";
    // Names the dialog did not touch stay as the user typed them.
    QTest::newRow("already whole") << "one.tar.gz"
                                   << ".tar.gz"
                                   << "one.tar.gz";
    QTest::newRow("no suffix") << "one"
                               << ".tar.gz"
                               << "one.tar.gz";
    // ".v2" is no archive suffix, so it belongs to the name and the extension is appended.
    QTest::newRow("another suffix") << "report.v2"
                                    << ".zip"
                                    << "report.v2.zip";
    // With nothing in front of it, ".gz" is taken for the name itself and not for a leftover to
    // remove.
    QTest::newRow("only the suffix") << ".gz"
                                     << ".tar.gz"
                                     << ".gz.tar.gz";
    // Suffixes are looked for in the file name only, so the ".gz" of the folder stays.
    QTest::newRow("a folder named .gz") << "C:/x.gz/one.zip"
                                        << ".zip"
                                        << "C:/x.gz/one.zip";
}

// The name a system's own save dialog returns is saved with exactly one right extension.
void TestSaveDialog::native_dialog_name()
{
    QFETCH(QString, returned);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    // The rows give an extension, but the fix needs a format key, so the filter is looked up
    // first. A row whose extension no filter offers fails at the check below.
    QString key;
    for (const ArchiveFilter& filter : compress_filters()) {
        if (filter_extension(filter.label) == extension)
            key = filter.format_key;
    }
    QVERIFY(!key.isEmpty());
    // The order matters: native_save_name has to see the name just as the dialog returned it,
    // before an extension is added. It also judges ".tar" differently from name_for_extension:
    // "one.tar.zip" becomes "one.zip" here, since the ".tar" may be left over from the old type,
    // whereas a typed "report.tar.zip" keeps it.
    QCOMPARE(zip_service::ensure_archive_extension(native_save_name(returned, extension), key), expected);
}

void TestSaveDialog::qt_dialog_follows_the_filter_data()
{
    QTest::addColumn<QString>("typed");  // empty: the proposal "one.zip" stays
    QTest::addColumn<QList<int>>("rows");  // filter rows chosen one after another
    QTest::addColumn<QString>("expected");
    QTest::newRow("TAR.GZ") << "" << QList<int> {3} << "one.tar.gz";
    QTest::newRow("TAR.BZ2") << "" << QList<int> {5} << "one.tar.bz2";
    QTest::newRow("TGZ") << "" << QList<int> {2} << "one.tgz";
    // Two rows mean two choices in turn: the name first takes ".tar.bz2" and then has to lose all
    // of it, not just ".bz2".
    QTest::newRow("TAR.BZ2 then back to ZIP") << "" << QList<int> {5, 0} << "one.zip";
    QTest::newRow("TAR.GZ then TAR") << "" << QList<int> {3, 1} << "one.tar";
    QTest::newRow("a version number stays") << "release-v1.2" << QList<int> {1} << "release-v1.2.tar";
    // The ".tar" that the first choice added is replaced by the second, while ".2" survives both
    // because it was never an extension.
    QTest::newRow("a version number, there and back") << "release-v1.2" << QList<int> {1, 0} << "release-v1.2.zip";
    // Here the ".tar" was typed as part of the name, so it has to survive the change to TAR.GZ and
    // back.
    QTest::newRow("report.tar.zip, there and back") << "report.tar.zip" << QList<int> {3, 0} << "report.tar.zip";
    QTest::newRow("report.tar.zip to TGZ") << "report.tar.zip" << QList<int> {2} << "report.tar.tgz";
    QTest::newRow("typed suffix is the user's") << "사진 모음.txt" << QList<int> {3} << "사진 모음.txt.tar.gz";
    QTest::newRow("typed without suffix") << "backup" << QList<int> {4} << "backup.tbz2";
}

void TestSaveDialog::qt_dialog_follows_the_filter()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, rows);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // The proposal is a full path in the temporary folder, so the dialog opens there and the
    // expected answers can be built from the same folder.
    QFileDialog dialog(nullptr, QStringLiteral("압축 파일 저장"), dir.filePath("one.zip"), compress_filter_string());
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Has to be set up before the first filter change, since the name is expected to follow from
    // then on.
    follow_filter_extension(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // These are the object names Qt gives the widgets inside its own dialog. A dialog drawn by the
    // system has no such children, and findChild() would return null, which the check below
    // catches.
    auto* name_edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    auto* filters = dialog.findChild<QComboBox*>("fileTypeCombo");
    QVERIFY(name_edit && filters);
    QCOMPARE(name_edit->text(), QStringLiteral("one.zip"));
    if (!typed.isEmpty()) {
        // As typed (QTest's key clicks take Latin-1 only).
        name_edit->selectAll();
        // insert() replaces the selected text, so the proposal is gone and the name is exactly
        // what was typed.
        name_edit->insert(typed);
    }
    // The arrow keys move one row at a time, so the filters in between are chosen as well: for the
    // rows 5 and 0 the list goes down through 1 to 5 and back up, and the name has to come through
    // every step.
    for (const int row : rows) {
        while (filters->currentIndex() != row)
            QTest::keyClick(filters, filters->currentIndex() < row ? Qt::Key_Down : Qt::Key_Up);
    }

    QCOMPARE(name_edit->text(), expected);
    // value(0) gives an empty string when nothing is selected, so the comparison fails instead of
    // reading past an empty list.
    const QString chosen = dialog.selectedFiles().value(0);
    QCOMPARE(chosen, dir.filePath(expected));
    // What the command makes of the answer: the name as shown, never a doubled extension.
    const ArchiveFilter filter = filter_for_selection(dialog.selectedNameFilter());
    // The filter is found again from the text the dialog reports, and has to be the last one
    // chosen.
    QCOMPARE(filter.label, compress_filters().at(rows.last()).label);
    QCOMPARE(zip_service::ensure_archive_extension(chosen, filter.format_key), dir.filePath(expected));
}

void TestSaveDialog::qt_dialogs_answer_with_the_name_shown()
{
    QTemporaryDir dir;
    QString shown;
    // get_save_file_name() returns only when its dialog is closed, so the key presses have to be
    // arranged beforehand. The timer fires once the dialog's own event loop is running, when the
    // dialog is the active modal widget.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* filters = dialog->findChild<QComboBox*>("fileTypeCombo");
        // Three steps down from ZIP pass TAR and TGZ and end on TAR.GZ, row 3.
        for (int step = 0; step < 3; ++step)
            QTest::keyClick(filters, Qt::Key_Down);
        auto* name_edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        // The name is read before Return is pressed, because that key closes the dialog.
        shown = name_edit->text();
        QTest::keyClick(name_edit, Qt::Key_Return);  // 저장
    });
    QtDialogs dialogs;
    QString selected_filter;
    const QString chosen = dialogs.get_save_file_name(
        nullptr, QStringLiteral("압축 파일 저장"), dir.filePath("one.zip"), compress_filter_string(), &selected_filter);
    QCOMPARE(shown, QStringLiteral("one.tar.gz"));
    QCOMPARE(chosen, dir.filePath("one.tar.gz"));
    QCOMPARE(selected_filter, compress_filters().at(3).label);
}

QTEST_MAIN(TestSaveDialog)
#include "test_save_dialog.moc"
