// The compress command: the proposed target, the save dialog, the format chosen by the
// filter alone, the extension fix (and the file it might replace), and the job's texts.

#include "commands/compress_command.h"
#include "support/gui.h"
#include "support/scripted_dialogs.h"

#include "zip_service/utf8_locale.h"

#include <QLabel>
#include <QTemporaryDir>

using namespace test_support;

namespace {

// Drives the compress command through a real MainWindow whose dialogs are scripted, then checks
// the recorded dialog calls, the status text and the files on disk. Every test starts from a fresh
// temp folder, dialog script and window. Answers have to be queued before the command runs,
// because it takes them while it is asking, and a test that starts a job waits for idle before it
// reads the result. The last test bypasses the window: it calls the planning function directly and
// runs the returned task itself. Expected formats are checked by file content, so a wrong format
// under the right name still fails.
QString label(int row)
{
    // Rows follow the order of the save dialog's filter list: 0 ZIP, 1 TAR, 2 TGZ, 3 TAR.GZ, 4
    // TBZ2, 5 TAR.BZ2. Reordering that table changes what every row number in these tests means.
    return compress_filters().at(row).label;
}

// The kind of archive a file holds, by its first bytes.
QString kind_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    // One tar header block is 512 bytes, enough for every signature tested below. A shorter file
    // just yields fewer bytes.
    const QByteArray head = file.read(512);
    if (head.startsWith("PK"))
        return "zip";
    // Only the outer layer is seen, so a .tgz and a .tar.gz both count as "gzip".
    if (head.startsWith("\x1f\x8b"))
        return "gzip";
    if (head.startsWith("BZh"))
        return "bzip2";
    // Tar has no signature at offset 0; its magic fills bytes 257 to 261, hence at least 262
    // bytes.
    if (head.size() >= 262 && head.mid(257, 5) == "ustar")
        return "tar";
    return "unknown";
}

}  // namespace

class TestCompressCommand : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once, ahead of the first init(), so the locale is settled before any
    // window or job exists.
    void initTestCase() { zip_service::ensure_utf8_locale(); }
    void init();
    void cleanup();

    void empty_list_only_informs();
    // Qt Test pairs a slot with its table by the _data suffix, so the two must be renamed
    // together.
    void proposed_target_data();
    void proposed_target();
    void dialog_is_asked_with_proposal_and_filters();
    void cancel_changes_nothing();
    void filter_chooses_format_and_fixes_extension_data();
    void filter_chooses_format_and_fixes_extension();
    void replacing_a_file_the_dialog_never_named_needs_consent();
    void job_works_on_a_copy_of_the_list();
    void plan_without_a_window_data();
    void plan_without_a_window();

private:
    // Builds the path without touching the disk; the name may include subfolders, as in
    // "out/x.zip".
    QString path(const QString& name) const { return dir_->filePath(name); }
    QTemporaryDir* dir_ = nullptr;
    // Shared with the window, so the test can queue answers and read the recorded calls while the
    // window uses the same object.
    std::shared_ptr<ScriptedDialogs> dialogs_;
    MainWindow* window_ = nullptr;
};

// Runs before every test and again for each data row, so rows never see each other's files or
// dialog calls. The folder comes first because the window is given its path.
void TestCompressCommand::init()
{
    dir_ = new QTemporaryDir;
    dialogs_ = std::make_shared<ScriptedDialogs>();
    window_ = new MainWindow(Resources {dir_->path()}, dialogs_);
}

void TestCompressCommand::cleanup()
{
    // A running job may still use the window and the folder, so both must outlive it. On a timeout
    // QVERIFY returns here and neither is deleted.
    QVERIFY(wait_for_idle(window_));
    delete window_;
    delete dir_;
}

void TestCompressCommand::empty_list_only_informs()
{
    parts(window_).compress_nav->click();
    // The full list of calls is compared, which also proves that no save dialog was opened.
    QCOMPARE(dialogs_->kinds(), QStringList {"information"});
    QCOMPARE(dialogs_->calls.first().title, QStringLiteral("압축할 항목 없음"));
    QCOMPARE(dialogs_->calls.first().text, QStringLiteral("먼저 압축할 파일이나 폴더를 추가하세요."));
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("준비됨"));
}

void TestCompressCommand::proposed_target_data()
{
    QTest::addColumn<QStringList>("entries");  // names created in the temp dir; trailing "/" = folder
    QTest::addColumn<QString>("name");
    QTest::newRow("folder keeps dots") << QStringList {"Photos.old/"} << "Photos.old.zip";
    // Only the last suffix goes: "report.tar.gz" becomes "report.tar", then ".zip" is added. A
    // folder name, as in the row above, loses nothing.
    QTest::newRow("file loses last suffix") << QStringList {"report.tar.gz"} << "report.tar.zip";
    // The leading dot does not start a suffix here; otherwise the stem would be empty.
    QTest::newRow("hidden file") << QStringList {".profile"} << ".profile.zip";
    // Removing ".txt" leaves three spaces, which do not count as a name, so the fallback is used.
    QTest::newRow("stem only spaces") << QStringList {"   .txt"} << "MorvaneArchive.zip";
    QTest::newRow("two entries") << QStringList {"a.txt", "b/"} << "MorvaneArchive.zip";
    QTest::newRow("Korean") << QStringList {"사진 모음/"} << "사진 모음.zip";
}

void TestCompressCommand::proposed_target()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, name);
    QStringList paths;
    for (const QString& entry : entries) {
        if (entry.endsWith('/'))
            QDir(dir_->path()).mkpath(entry);
        else
            write_text(path(entry), "x");
        // canonicalFilePath() returns an empty string for a path that does not exist, so the entry
        // has to be created first.
        paths << QFileInfo(path(entry)).canonicalFilePath();
    }
    QCOMPARE(default_archive_path(paths), QDir::homePath() + "/Downloads/" + name);
    // The root folder has no name of its own, so it gets the fallback too.
    QCOMPARE(default_archive_path({"/"}), QDir::homePath() + "/Downloads/MorvaneArchive.zip");
}

void TestCompressCommand::dialog_is_asked_with_proposal_and_filters()
{
    write_text(path("report.txt"), "x");
    window_->add_paths({path("report.txt")});
    // No answer is queued, so both dialogs count as cancelled; the second run shows that a cancel
    // leaves the proposal unchanged.
    for (int run = 0; run < 2; ++run)
        window_->compress_items();
    QCOMPARE(dialogs_->kinds(), QStringList({"save", "save"}));
    for (const DialogCall& call : dialogs_->calls) {
        QCOMPARE(call.title, QStringLiteral("압축 파일 저장"));
        QCOMPARE(call.text, QDir::homePath() + "/Downloads/report.zip");
        QCOMPARE(call.filter,
                 QStringLiteral("ZIP 압축 파일 (*.zip);;TAR 압축 파일 (*.tar);;TGZ 압축 파일 (*.tgz);;"
                                "TAR.GZ 압축 파일 (*.tar.gz);;TBZ2 압축 파일 (*.tbz2);;"
                                "TAR.BZ2 압축 파일 (*.tar.bz2)"));
    }
}

void TestCompressCommand::cancel_changes_nothing()
{
    write_text(path("a.txt"), "x");
    window_->add_paths({path("a.txt")});
    window_->compress_items();
    QVERIFY(!window_->is_busy());
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("1개 항목이 추가되었습니다."));
    QCOMPARE(window_->paths().size(), 1);
}

void TestCompressCommand::filter_chooses_format_and_fixes_extension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format_name");
    QTest::newRow("ZIP: tar replaced") << "backup.tar" << label(0) << "backup.zip"
                                       << "zip"
                                       << "ZIP";
    QTest::newRow("TAR") << "backup" << label(1) << "backup.tar"
                         << "tar"
                         << "TAR";
    // ".tar.gz" is removed as one extension; stripping just ".gz" would give "backup.tar.tgz".
    QTest::newRow("TGZ: tar.gz replaced") << "backup.tar.gz" << label(2) << "backup.tgz"
                                          << "gzip"
                                          << "TGZ";
    // The extension is matched without regard to case, and a match leaves the typed name
    // untouched.
    QTest::newRow("TAR.GZ: user case kept") << "BACKUP.TAR.GZ" << label(3) << "BACKUP.TAR.GZ"
                                            << "gzip"
                                            << "TAR.GZ";
    QTest::newRow("TBZ2: typed zip replaced") << "x.zip" << label(4) << "x.tbz2"
                                              << "bzip2"
                                              << "TBZ2";
    QTest::newRow("TAR.BZ2") << "x" << label(5) << "x.tar.bz2"
                             << "bzip2"
                             << "TAR.BZ2";
    // ".7z" is not among the offered extensions, so it stays as part of the name and ".zip" is
    // appended.
    QTest::newRow("ZIP: 7z kept") << "backup.7z" << label(0) << "backup.7z.zip"
                                  << "zip"
                                  << "ZIP";
    QTest::newRow("typed extension never chooses") << "backup.tar.bz2" << label(0) << "backup.zip"
                                                   << "zip"
                                                   << "ZIP";
    // The filter text is matched exactly: "*.TAR" differs from the label's "*.tar", so the choice
    // falls back to ZIP.
    QTest::newRow("unknown filter text: ZIP") << "y"
                                              << "TAR 압축 파일 (*.TAR)"
                                              << "y.zip"
                                              << "zip"
                                              << "ZIP";
    QTest::newRow("empty filter text: ZIP") << "z"
                                            << ""
                                            << "z.zip"
                                            << "zip"
                                            << "ZIP";
    // Nothing is left once ".tgz" is removed, so the fallback name takes the chosen extension.
    QTest::newRow("only an extension") << ".tgz" << label(1) << "MorvaneArchive.tar"
                                       << "tar"
                                       << "TAR";
}

void TestCompressCommand::filter_chooses_format_and_fixes_extension()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QString, kind);
    QFETCH(QString, format_name);
    write_text(path("src/a.txt"), "hello");
    window_->add_paths({path("src")});
    QVERIFY(QDir(dir_->path()).mkpath("out"));
    dialogs_->save_answers.enqueue({path("out/" + typed), filter});
    window_->compress_items();
    // Has to be checked before the wait, while the text still describes the running job.
    QCOMPARE(parts(window_).status_label->text(), format_name + QStringLiteral(" 압축 진행 중..."));
    QVERIFY(wait_for_idle(window_));
    QCOMPARE(dialogs_->kinds(), QStringList({"save", "information"}));
    QCOMPARE(dialogs_->calls.last().title, QStringLiteral("압축 완료"));
    QCOMPARE(dialogs_->calls.last().text,
             format_name + QStringLiteral(" 압축 파일을 만들었습니다.\n\n저장 위치:\n") +
                 QDir::toNativeSeparators(path("out/" + written)));
    // Hidden files are listed as well, so a leftover dot-file next to the archive would fail the
    // test.
    QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList {written});
    QCOMPARE(kind_of(path("out/" + written)), kind);
}

void TestCompressCommand::replacing_a_file_the_dialog_never_named_needs_consent()
{
    write_text(path("a.txt"), "new content");
    write_text(path("backup.zip"), "precious");
    window_->add_paths({path("a.txt")});

    // The typed "backup.tar" becomes "backup.zip" under the ZIP filter, and that file already
    // exists although the dialog returned another name.
    dialogs_->save_answers.enqueue({path("backup.tar"), label(0)});
    dialogs_->question_answers.enqueue(QMessageBox::No);
    window_->compress_items();
    // No "information" entry follows, so refusing ends the command without a job.
    QCOMPARE(dialogs_->kinds(), QStringList({"save", "question"}));
    QVERIFY(dialogs_->calls.last().text.endsWith(QDir::toNativeSeparators(path("backup.zip"))));
    QVERIFY(!window_->is_busy());
    QCOMPARE(tree_of(dir_->path()).value("backup.zip"), QByteArray("precious"));

    dialogs_->save_answers.enqueue({path("backup.tar"), label(0)});
    dialogs_->question_answers.enqueue(QMessageBox::Yes);
    window_->compress_items();
    QVERIFY(wait_for_idle(window_));
    // The old text "precious" would be reported as "unknown", so "zip" proves the file was
    // replaced.
    QCOMPARE(kind_of(path("backup.zip")), QStringLiteral("zip"));

    // The name the dialog returned itself was already confirmed there: no second question.
    dialogs_->calls.clear();
    dialogs_->save_answers.enqueue({path("backup.zip"), label(0)});
    window_->compress_items();
    QVERIFY(wait_for_idle(window_));
    QCOMPARE(dialogs_->kinds(), QStringList({"save", "information"}));
}

void TestCompressCommand::job_works_on_a_copy_of_the_list()
{
    write_text(path("first.txt"), "1");
    write_text(path("second.txt"), "2");
    window_->add_paths({path("first.txt")});
    // Plain TAR stores entry names uncompressed, which lets the checks below search the raw bytes
    // for them.
    dialogs_->save_answers.enqueue({path("out.tar"), label(1)});
    window_->compress_items();
    // The list changes right after the start, without waiting; a job reading the live list could
    // pick up second.txt or miss first.txt.
    window_->remove_path(window_->paths().first());
    window_->add_paths({path("second.txt")});
    QVERIFY(wait_for_idle(window_));
    QFile archive(path("out.tar"));
    QVERIFY(archive.open(QIODevice::ReadOnly));
    const QByteArray content = archive.readAll();
    QVERIFY(content.contains("first.txt"));
    QVERIFY(!content.contains("second.txt"));
    QCOMPARE(window_->paths().size(), 1);
}

// Generates main(). The slots defined below still run, since Qt finds them through the class
// declaration.
QTEST_MAIN(TestCompressCommand)
// The command plans a job from the list and the dialog answers alone; the job runs here,
// on the test's thread, with no window and no runner.
void TestCompressCommand::plan_without_a_window_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filter_row");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("running_text");
    QTest::newRow("zip keeps a typed name") << "Backup.ZIP" << 0 << "Backup.ZIP"
                                            << "ZIP 압축 진행 중...";
    QTest::newRow("tar.gz replaces .zip") << "backup.zip" << 3 << "backup.tar.gz"
                                          << "TAR.GZ 압축 진행 중...";
    QTest::newRow("tbz2 appends") << "backup" << 4 << "backup.tbz2"
                                  << "TBZ2 압축 진행 중...";
}

void TestCompressCommand::plan_without_a_window()
{
    QFETCH(QString, typed);
    QFETCH(int, filter_row);
    QFETCH(QString, written);
    QFETCH(QString, running_text);
    write_text(path("in/a.txt"), "a");
    // A local script is used, so the window that init() still creates takes no part.
    ScriptedDialogs dialogs;
    dialogs.save_answers.enqueue({path(typed), label(filter_row)});

    const std::optional<JobPlan> plan = plan_compress({path("in")}, dialogs, nullptr);
    // QVERIFY leaves the test on failure, which keeps the dereferences below from touching an
    // empty optional.
    QVERIFY(plan.has_value());
    QCOMPARE(plan->running_text, running_text);
    // Calling the task does the compression on this thread and returns the archive's path with
    // native separators, so the file can be checked at once without waiting.
    QCOMPARE(plan->task({}), QDir::toNativeSeparators(path(written)));
    QVERIFY(QFileInfo(path(written)).isFile());

    // With no answer queued the save dialog counts as cancelled, and the result is an empty
    // optional rather than a plan that does nothing.
    ScriptedDialogs cancelled;
    QVERIFY(!plan_compress({path("in")}, cancelled, nullptr).has_value());
    QCOMPARE(cancelled.kinds(), QStringList {"save"});
}

#include "test_compress_command.moc"
