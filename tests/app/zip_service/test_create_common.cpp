// Archive creation, behaviour shared by the ZIP and TAR writers: what is collected,
// the part-file protocol, the checks before writing and progress.

#include "support/archive_readers.h"
#include "zip_service/zip_service.h"
#include "create/create_internal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef __linux__
#include <sys/fsuid.h>
#endif

using namespace zip_service;
using namespace test_support;

namespace {

// The tests branch on this where the two writers differ; tar, tgz and tbz2 all take the other
// branch.
bool is_zip(const QString& format)
{
    return format == QLatin1String("zip");
}

// Entry names in archive order; directories end with "/".
QStringList archive_names(const QString& format, const QString& archive)
{
    if (is_zip(format))
        return names_of(read_zip(archive));
    // An unreadable TAR yields a marker instead of an empty or partial list, so a comparison with
    // expected names fails and shows why.
    bool ok = false;
    const QStringList names = names_of(read_tar(archive, &ok));
    return ok ? names : QStringList {QStringLiteral("<unreadable>")};
}

// Takes the first entry of that exact name, so a test of duplicate names must ask for the numbered
// ones. The marker for a missing entry keeps it apart from an entry that is there but empty.
QByteArray content_of(const QString& format, const QString& archive, const QString& name)
{
    if (is_zip(format)) {
        for (const ZipItem& item : read_zip(archive))
            if (item.name == name)
                return item.content;
    } else {
        for (const TarItem& item : read_tar(archive))
            if (item.name == name)
                return item.content;
    }
    return QByteArray("<missing>");
}

// Shared by the _data slots: Qt Test runs the matching test once per row, and the column name must
// stay the one that QFETCH asks for. A format added here runs through all of those tests at once.
void add_format_rows()
{
    QTest::addColumn<QString>("format");
    for (const char* format : {"zip", "tar", "tgz", "tbz2"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

// Builds the path with the extension that belongs to the format, so that create_archive has
// nothing to fit and the tests can look for the archive, and for its ".part" neighbour, under
// exactly this name.
QString output_for(const QTemporaryDir& dir, const QString& format, const QString& stem = QStringLiteral("out"))
{
    return dir.filePath(stem + archive_extension(format));
}

}  // namespace

// Qt Test pairs each test with the slot of the same name plus "_data", so the two must be renamed
// together. Each test works in a temporary folder of its own and shares no state with the others,
// so they can run singly or in another order.
class TestCreateCommon : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the first test, so the locale is settled before any
    // Korean file name is written or read.
    void initTestCase() { ensure_utf8_locale(); }

    void entry_order_data() { add_format_rows(); }
    void entry_order();
    void links_and_special_files_are_left_out_data() { add_format_rows(); }
    void links_and_special_files_are_left_out();
    void selected_link_stands_for_its_target_data() { add_format_rows(); }
    void selected_link_stands_for_its_target();
    void archive_in_selected_folder_stores_neither_itself_nor_part_data() { add_format_rows(); }
    void archive_in_selected_folder_stores_neither_itself_nor_part();
    void equal_names_are_numbered_data() { add_format_rows(); }
    void equal_names_are_numbered();
    void korean_and_long_names_data() { add_format_rows(); }
    void korean_and_long_names();
    void unlistable_folder_is_stored_empty_data() { add_format_rows(); }
    void unlistable_folder_is_stored_empty();
    void progress_for_a_hundred_entries_data() { add_format_rows(); }
    void progress_for_a_hundred_entries();

    void refusals_before_writing_data();
    void refusals_before_writing();
    void own_part_file_as_source_is_refused_and_kept_data() { add_format_rows(); }
    void own_part_file_as_source_is_refused_and_kept();
    void part_file_of_a_running_job_is_not_a_leftover_data() { add_format_rows(); }
    void part_file_of_a_running_job_is_not_a_leftover();
    void empty_source_list_data() { add_format_rows(); }
    void empty_source_list();
    void failure_while_writing_keeps_older_archive_data() { add_format_rows(); }
    void failure_while_writing_keeps_older_archive();
    void output_path_that_is_a_folder_fails_cleanly_data() { add_format_rows(); }
    void output_path_that_is_a_folder_fails_cleanly();
    void missing_output_folder_is_created_and_kept_data() { add_format_rows(); }
    void missing_output_folder_is_created_and_kept();

    void create_archive_fits_extension_and_dispatches();
    void tar_writer_refuses_keys_without_tar_stream();
};

// Compares the whole list, so a missing, extra or misplaced entry fails. With A holding x.txt and
// sub/inner.txt, both writers put A/sub/ before A/x.txt, but only TAR finishes all of A before B/
// begins.
void TestCreateCommon::entry_order()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    write_file(dir.filePath("A/x.txt"), "x");
    write_file(dir.filePath("A/sub/inner.txt"), "inner");
    write_file(dir.filePath("B/y.txt"), "y");
    const QString output = output_for(dir, format);
    create_archive({dir.filePath("A"), dir.filePath("B")}, output, format);

    // ZIP: every directory first, then the files; TAR: each folder's subfolders, then
    // its files, then the walk goes down.
    const QStringList expected = is_zip(format)
        ? QStringList {"A/", "A/sub/", "B/", "A/x.txt", "A/sub/inner.txt", "B/y.txt"}
        : QStringList {"A/", "A/sub/", "A/x.txt", "A/sub/inner.txt", "B/", "B/y.txt"};
    QCOMPARE(archive_names(format, output), expected);
    QCOMPARE(content_of(format, output, "A/sub/inner.txt"), QByteArray("inner"));
}

void TestCreateCommon::links_and_special_files_are_left_out()
{
    QFETCH(QString, format);
    SKIP_ON_WINDOWS("symbolic links need a privilege on Windows and FIFOs do not exist there");
    QTemporaryDir dir;
    write_file(dir.filePath("S/file.txt"), "data");
    QVERIFY(QDir().mkpath(dir.filePath("S/empty")));
    // If the walk followed link_to_folder, this file would turn up as S/link_to_folder/secret.txt.
    write_file(dir.filePath("elsewhere/secret.txt"), "secret");
    // QFile::link takes the target first and the new link's name second. The three links cover a
    // file, a folder and a target that does not exist.
    QVERIFY(QFile::link(dir.filePath("S/file.txt"), dir.filePath("S/link_to_file")));
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("S/link_to_folder")));
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("S/dangling")));
    // A FIFO must be neither stored nor opened: opening it would block the job.
    QVERIFY(make_fifo(dir.filePath("S/pipe")));
    // This pipe is selected directly rather than found by the walk. It is dropped without an
    // error, unlike a selected path that does not exist, which refuses the whole job.
    QVERIFY(make_fifo(dir.filePath("top_pipe")));

    const QString output = output_for(dir, format);
    create_archive({dir.filePath("S"), dir.filePath("top_pipe")}, output, format);
    QCOMPARE(archive_names(format, output), (QStringList {"S/", "S/empty/", "S/file.txt"}));
}

// Links met inside a folder are left out, but a link the user selects is resolved. The entries
// then carry the target's name, "real", and the name "alias" appears nowhere in the archive.
void TestCreateCommon::selected_link_stands_for_its_target()
{
    QFETCH(QString, format);
    SKIP_ON_WINDOWS("symbolic links need a privilege on Windows");
    QTemporaryDir dir;
    write_file(dir.filePath("real/a.txt"), "a");
    QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("alias")));
    const QString output = output_for(dir, format);
    create_archive({dir.filePath("alias")}, output, format);
    QCOMPARE(archive_names(format, output), (QStringList {"real/", "real/a.txt"}));
}

// The output lies inside the folder being packed, and both the older archive and a stale part file
// exist before the job starts, so a walk that did not exclude them would find them. The stale part
// file carries no lock, so it counts as a leftover and does not stop the job.
void TestCreateCommon::archive_in_selected_folder_stores_neither_itself_nor_part()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    write_file(dir.filePath("D/a.txt"), "a");
    const QString output = dir.filePath("D/out") + archive_extension(format);
    write_file(output, "an older archive");
    write_file(output + ".part", "left over from a crash");

    create_archive({dir.filePath("D")}, output, format);
    QCOMPARE(archive_names(format, output), (QStringList {"D/", "D/a.txt"}));
    QVERIFY(!QFile::exists(output + ".part"));
}

// Sources from different folders land side by side at the top of the archive, so their names can
// clash. The number goes before the extension and counts up from 2.
void TestCreateCommon::equal_names_are_numbered()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    write_file(dir.filePath("X/report.txt"), "x");
    write_file(dir.filePath("Y/report.txt"), "y");
    const QString output = output_for(dir, format);
    // X/report.txt is given twice on purpose: a repeated path is not merged but stored again, as
    // report_3.txt with the content "x".
    create_archive({dir.filePath("X/report.txt"), dir.filePath("Y/report.txt"), dir.filePath("X/report.txt")}, output,
                   format);
    QCOMPARE(archive_names(format, output), (QStringList {"report.txt", "report_2.txt", "report_3.txt"}));
    QCOMPARE(content_of(format, output, "report_2.txt"), QByteArray("y"));
    QCOMPARE(content_of(format, output, "report_3.txt"), QByteArray("x"));
}

void TestCreateCommon::korean_and_long_names()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    // 154 characters, more than the 100 bytes of the name field in a plain TAR header, yet within
    // the usual 255-byte limit for one file name.
    const QString long_name = QString(150, QLatin1Char('l')) + QStringLiteral(".txt");
    const QString korean = QStringLiteral("보고서 최종본.txt");
    // In UTF-8 the full path of the file below is 263 bytes: 14 for the two Korean folders with
    // their slashes, 242 for the two long ones with theirs, and 7 for the file name. Split at its
    // last slash it leaves 255 bytes for the 155-byte ustar prefix, so the TAR writer needs an
    // extended form to store it.
    const QString deep =
        QStringLiteral("폴더/") + QString(120, QLatin1Char('d')) + QLatin1Char('/') + QString(120, QLatin1Char('e'));
    write_file(dir.filePath(QStringLiteral("자료/") + korean), "korean");
    write_file(dir.filePath(QStringLiteral("자료/") + long_name), "long");
    write_file(dir.filePath(QStringLiteral("자료/") + deep + QStringLiteral("/끝.txt")), "deep");

    const QString output = output_for(dir, format);
    create_archive({dir.filePath(QStringLiteral("자료"))}, output, format);
    const QStringList names = archive_names(format, output);
    // On failure this prints every name found, which shows whether the encoding or the length went
    // wrong.
    QVERIFY2(names.contains(QStringLiteral("자료/") + korean), qPrintable(names.join('\n')));
    QVERIFY(names.contains(QStringLiteral("자료/") + long_name));
    // Directory names end with a slash in the list, so one is added here; it checks that the deep
    // folder has an entry of its own.
    QVERIFY(names.contains(QStringLiteral("자료/") + deep + QLatin1Char('/')));
    QCOMPARE(content_of(format, output, QStringLiteral("자료/") + deep + QStringLiteral("/끝.txt")),
             QByteArray("deep"));
}

// A folder that cannot be listed does not fail the job: its own entry is stored, its contents are
// missing, and its siblings are packed as usual.
void TestCreateCommon::unlistable_folder_is_stored_empty()
{
    QFETCH(QString, format);
    SKIP_ON_WINDOWS("a folder's permission bits do not keep its owner from listing it on Windows");
    QTemporaryDir dir;
    write_file(dir.filePath("S/closed/hidden.txt"), "h");
    write_file(dir.filePath("S/open.txt"), "o");
    // Mode 0 comes after hidden.txt is written, since nothing could be created inside afterwards.
    // It is opened again after the job, so that the temporary folder can be removed with
    // everything in it.
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath("S/closed")).constData(), 0), 0);
    const QString output = output_for(dir, format);
    // Permission bits do not bind the superuser, so the job has to run under another identity.
    // QTemporaryDir makes its folder private to its owner, hence the wider mode: the other user
    // must reach the sources and create the archive there.
    if (is_superuser()) {
#ifdef __linux__
        // The superuser lists every folder; as another file-system user (this thread
        // only) it cannot.
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        ::setfsuid(65534);
        // The identity must come back on both ways out. If an exception left it changed, the
        // clean-up and the tests that follow would run as the other user.
        try {
            create_archive({dir.filePath("S")}, output, format);
        } catch (...) {
            ::setfsuid(0);
            throw;
        }
        ::setfsuid(0);
#else
        QSKIP("the superuser can list every folder");
#endif
    } else {
        create_archive({dir.filePath("S")}, output, format);
    }
    ::chmod(QFile::encodeName(dir.filePath("S/closed")).constData(), 0755);
    const QStringList names = archive_names(format, output);
    QVERIFY(names.contains("S/closed/"));
    QVERIFY(!names.contains("S/closed/hidden.txt"));
    QVERIFY(names.contains("S/open.txt"));
}

void TestCreateCommon::progress_for_a_hundred_entries()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    for (int i = 0; i < 99; ++i)
        write_file(dir.filePath(QStringLiteral("F/%1.txt").arg(i)), QByteArray::number(i));
    // The report at index i follows entry i + 1, so index 0 holds 1 percent. Indexes 28 and 56 pin
    // the rounding: whole-number arithmetic would give 29 and 57 there.
    QList<int> reports;
    create_archive({dir.filePath("F")}, output_for(dir, format), format, [&](int percent) { reports << percent; });

    // One report per entry (the folder and 99 files), then 100 after the rename.
    QCOMPARE(reports.size(), 101);
    QCOMPARE(reports.at(0), 1);
    QCOMPARE(reports.at(28), 28);  // 29 of 100, in floating point, fraction dropped
    QCOMPARE(reports.at(56), 56);  // 57 of 100
    // A listener sees 100 twice. The first follows the last entry, when the archive still has its
    // part name, so only the second means that the job is done.
    QCOMPARE(reports.at(99), 100);
    QCOMPARE(reports.at(100), 100);
}

// One row set for the ZIP writer and one for the TAR writer, with tgz standing for the TAR
// formats. The "not found" messages stop at the line break because the test appends the path; the
// "equal" ones are complete and differ between the writers.
void TestCreateCommon::refusals_before_writing_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    for (const char* format : {"zip", "tgz"}) {
        QTest::addRow("%s missing", format) << QString::fromLatin1(format) << "missing"
                                            << "파일 또는 폴더를 찾을 수 없습니다:\n";
#ifndef _WIN32  // a link loop needs symbolic links
        QTest::addRow("%s link loop", format) << QString::fromLatin1(format) << "loop"
                                              << "파일 또는 폴더를 찾을 수 없습니다:\n";
#endif
        QTest::addRow("%s equal to output", format)
            << QString::fromLatin1(format) << "equal"
            << (QByteArray(format) == "zip" ? "압축 대상 파일과 저장할 ZIP 파일이 같습니다."
                                            : "압축 대상과 저장할 압축 파일이 같습니다.");
    }
}

// The good source comes before the bad one, so the test shows that all sources are checked before
// anything is written, not one by one as they are packed.
void TestCreateCommon::refusals_before_writing()
{
    QFETCH(QString, format);
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QTemporaryDir dir;
    write_file(dir.filePath("ok.txt"), "ok");
    const QString output = dir.filePath("new/out") + archive_extension(format);
    QString bad = dir.filePath("absent.txt");
    if (situation == "equal") {
        // Writing the older archive also creates the folder "new", which is why only the other
        // situations check that it is absent.
        write_file(output, "older");
        bad = output;
    } else if (situation == "loop") {
        bad = dir.filePath("loop");
        // The link points to itself, so resolving it never reaches a file and it counts as not
        // found.
        QVERIFY(QFile::link(bad, bad));
    }
    QList<int> reports;
    try {
        create_archive({dir.filePath("ok.txt"), bad}, output, format, [&](int percent) { reports << percent; });
        QFAIL("the job succeeded");
    } catch (const NotFoundError& error) {
        QVERIFY(situation != QStringLiteral("equal"));
        // The message names the path as the user gave it, with the platform's separators.
        QCOMPARE(error.message(), message + QDir::toNativeSeparators(bad));
        QVERIFY2(!QFileInfo::exists(dir.filePath("new")), "a refused job created the output's folder");
    } catch (const InvalidInputError& error) {
        QCOMPARE(situation, QStringLiteral("equal"));
        QCOMPARE(error.message(), message);
        QCOMPARE(read_file(output), QByteArray("older"));
    }
    QVERIFY(!QFile::exists(output + ".part"));
    QVERIFY(reports.isEmpty());
}

// A part file left from an earlier run is normally replaced, which would destroy this source. The
// job must refuse it before that clean-up and leave its bytes alone.
void TestCreateCommon::own_part_file_as_source_is_refused_and_kept()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString output = output_for(dir, format);
    write_file(output + ".part", "precious");
    QVERIFY_THROWS_EXCEPTION(InvalidInputError, create_archive({output + ".part"}, output, format));
    QCOMPARE(read_file(output + ".part"), QByteArray("precious"));
    QVERIFY(!QFile::exists(output));
}

// A part file that another job holds (locked) is refused, not removed as a leftover; once
// that job is gone, the same file is a leftover and is replaced.
void TestCreateCommon::part_file_of_a_running_job_is_not_a_leftover()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    write_file(dir.filePath("S/a.txt"), "a");
    const QString output = dir.filePath("out") + archive_extension(format);
    write_file(output + ".part", "another job is writing this");
    HeldFile held(output + ".part");
    // Without the lock the file would pass for a leftover and the refusal below would not be
    // tested.
    QVERIFY(held.held());

    try {
        create_archive({dir.filePath("S")}, output, format);
        QFAIL("a job ran over another job's part file");
    } catch (const InvalidInputError& error) {
        QCOMPARE(error.message(),
                 QStringLiteral("다른 작업이 같은 압축 파일을 만들고 있습니다:\n") + QDir::toNativeSeparators(output));
    }
    QCOMPARE(read_file(output + ".part"), QByteArray("another job is writing this"));
    QVERIFY(!QFile::exists(output));

    held.release();
    // The same file with the same content is now replaced, so the lock alone decides between a
    // running job and a leftover.
    QCOMPARE(create_archive({dir.filePath("S")}, output, format), output);
    QVERIFY(!QFile::exists(output + ".part"));
}

// The writers differ on purpose here: an archive without entries is a valid ZIP and succeeds with
// a single report of 100, while TAR refuses the job.
void TestCreateCommon::empty_source_list()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString output = dir.filePath("sub/out") + archive_extension(format);
    QList<int> reports;
    const auto listen = [&](int percent) { reports << percent; };
    if (is_zip(format)) {
        create_archive({}, output, format, listen);
        QCOMPARE(reports, QList<int> {100});
        QVERIFY(QFile::exists(output));
        QVERIFY(read_zip(output).empty());
        if (has_tool("python3"))
            QCOMPARE(run_tool("python3", {"-m", "zipfile", "-t", output}).exit_code, 0);
        return;
    }
    try {
        create_archive({}, output, format, listen);
        QFAIL("an empty TAR job succeeded");
    } catch (const InvalidInputError& error) {
        QCOMPARE(error.message(), QStringLiteral("압축할 수 있는 파일이나 폴더가 없습니다."));
    }
    QVERIFY(reports.isEmpty());
    QVERIFY(!QFile::exists(output));
    QVERIFY(!QFile::exists(output + ".part"));
    // Unlike a missing source, an empty list is refused only after the output's folder has been
    // created, and the folder stays.
    QVERIFY(QFileInfo(dir.filePath("sub")).isDir());
}

void TestCreateCommon::failure_while_writing_keeps_older_archive()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    write_file(dir.filePath("S/a.txt"), "a");
    write_file(dir.filePath("S/b.txt"), "b");
    const QString output = output_for(dir, format);
    write_file(output, "older archive");

    // After the first entry, the files vanish: the next file's entry cannot be written.
    QList<int> reports;
    // The listener runs between entries. The first entry is the folder S/ in both writers, so the
    // files vanish after they were collected but before they are packed.
    const auto remove_files = [&](int percent) {
        reports << percent;
        QFile::remove(dir.filePath("S/a.txt"));
        QFile::remove(dir.filePath("S/b.txt"));
    };
    QVERIFY_THROWS_EXCEPTION(FileSystemError, create_archive({dir.filePath("S")}, output, format, remove_files));
    // The new archive is built under the part name and takes the final name only at the end, so a
    // failure on the way leaves the older one untouched.
    QCOMPARE(read_file(output), QByteArray("older archive"));
    QVERIFY(!QFile::exists(output + ".part"));
    QVERIFY(!reports.contains(100));
}

// The name for the finished archive is taken by a folder with a file in it. The job must fail,
// clear away its part file and leave the folder's content alone.
void TestCreateCommon::output_path_that_is_a_folder_fails_cleanly()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    write_file(dir.filePath("a.txt"), "a");
    const QString output = output_for(dir, format);
    write_file(output + "/inside.txt", "kept");
    QVERIFY_THROWS_EXCEPTION(FileSystemError, create_archive({dir.filePath("a.txt")}, output, format));
    QVERIFY(!QFile::exists(output + ".part"));
    QCOMPARE(read_file(output + "/inside.txt"), QByteArray("kept"));
}

void TestCreateCommon::missing_output_folder_is_created_and_kept()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    write_file(dir.filePath("S/a.txt"), "a");
    const QString output = dir.filePath("one/two/out") + archive_extension(format);
    create_archive({dir.filePath("S")}, output, format);
    QCOMPARE(archive_names(format, output), (QStringList {"S/", "S/a.txt"}));

    // A job that fails while writing leaves the folder it created.
    const QString failing = dir.filePath("three/out") + archive_extension(format);
    const auto remove_file = [&](int) { QFile::remove(dir.filePath("S/a.txt")); };
    QVERIFY_THROWS_EXCEPTION(FileSystemError, create_archive({dir.filePath("S")}, failing, format, remove_file));
    QVERIFY(QFileInfo(dir.filePath("three")).isDir());
    // An empty folder also proves that the failed job removed its part file.
    QVERIFY(QDir(dir.filePath("three")).isEmpty());
}

void TestCreateCommon::create_archive_fits_extension_and_dispatches()
{
    QTemporaryDir dir;
    write_file(dir.filePath("a.txt"), "a");
    // The format decides, not the name: ".tar" is exchanged for ".zip", and the returned path
    // tells the caller where the archive really is.
    QCOMPARE(create_archive({dir.filePath("a.txt")}, dir.filePath("backup.tar"), "zip"), dir.filePath("backup.zip"));
    QCOMPARE(read_file(dir.filePath("backup.zip")).left(4), QByteArray("PK\x03\x04"));

    // The key is trimmed and lowercased before use, and a name without an extension gets one. The
    // leading bytes checked after each job show that the matching writer ran, not just that the
    // name fits.
    QCOMPARE(create_archive({dir.filePath("a.txt")}, dir.filePath("backup"), " TGZ "), dir.filePath("backup.tgz"));
    QCOMPARE(read_file(dir.filePath("backup.tgz")).left(2), QByteArray("\x1f\x8b"));

    // The double extension is recognised in any case and replaced as a whole, so the result is not
    // Backup.TAR.tbz2, while the stem keeps its capital letter.
    QCOMPARE(create_archive({dir.filePath("a.txt")}, dir.filePath("Backup.TAR.BZ2"), "tbz2"),
             dir.filePath("Backup.tbz2"));
    QCOMPARE(read_file(dir.filePath("Backup.tbz2")).left(3), QByteArray("BZh"));

    try {
        create_archive({dir.filePath("a.txt")}, dir.filePath("x/backup"), " RAR ");
        QFAIL("an unsupported format was accepted");
    } catch (const InvalidInputError& error) {
        // The message shows the key in its normalised form, "rar", not as it was typed.
        QCOMPARE(error.message(), QStringLiteral("지원하지 않는 압축 생성 형식입니다:\nrar"));
    }
    QVERIFY(!QFileInfo::exists(dir.filePath("x")));
}

// Calls the TAR writer directly, past the dispatch in create_archive, which would send "zip"
// elsewhere. The writer must check the key itself, and do so before it creates the output's
// folder.
void TestCreateCommon::tar_writer_refuses_keys_without_tar_stream()
{
    QTemporaryDir dir;
    write_file(dir.filePath("a.txt"), "a");
    for (const QString& format : {QStringLiteral("zip"), QStringLiteral("7z")}) {
        try {
            _create_tar_archive({dir.filePath("a.txt")}, dir.filePath("sub/out.tar"), format);
            QFAIL("the TAR writer accepted a key without TAR stream");
        } catch (const InvalidInputError& error) {
            QCOMPARE(error.message(), QStringLiteral("지원하지 않는 TAR 생성 형식입니다:\n") + format);
        }
    }
    QVERIFY(!QFileInfo::exists(dir.filePath("sub")));
}

// Runs the tests under QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestCreateCommon)
#include "test_create_common.moc"
