// The extract command: the open dialog, a given path checked and resolved, the folder
// name made unique beside the archive and again in the chosen folder, and the job's texts.

#include "commands/extract_command.h"
#include "support/archive_builders.h"
#include "support/gui.h"
#include "support/scripted_dialogs.h"

#include "zip_service/utf8_locale.h"

#include <QLabel>
#include <QTemporaryDir>

using namespace test_support;

namespace {

// A small archive written by libarchive, so this test does not lean on our own writer (and
// needs no tar program, which Windows lacks).
bool make_tar_gz(const QString& archive, const QString& folder, const QString& member)
{
    // The member is stored under its bare name, without the folder, so it lands at the top of the
    // folder the archive is extracted to. It must exist on disk first: if it can't be opened, no
    // archive is written and the result is false.
    QFile file(folder + QLatin1Char('/') + member);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    write_tar(archive, {tar_file(member.toUtf8(), file.readAll())}, ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP);
    // A QtTest check that fails inside a helper leaves only that helper, so the failed state is
    // read here along with the file size, and callers can stop with QVERIFY.
    return !QTest::currentTestFailed() && QFileInfo(archive).size() > 0;
}

}  // namespace

// Each test drives a real MainWindow against scripted dialogs: answers are queued first, the
// command runs, then the recorded calls are compared in order. An empty answer queue acts as a
// cancelled dialog. Extraction goes on after extract_archive returns, so a test that supplies a
// folder has to call wait_for_idle before it looks at the result.
class TestExtractCommand : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test, so the locale call comes ahead of every archive written or
    // read here.
    void initTestCase() { zip_service::ensure_utf8_locale(); }
    void init();
    void cleanup();

    void button_opens_the_dialog_and_cancel_does_nothing();
    void output_folder_naming_data();
    void output_folder_naming();
    void given_path_is_resolved_and_checked();
    void archive_named_only_an_extension();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    QTemporaryDir* dir_ = nullptr;
    std::shared_ptr<ScriptedDialogs> dialogs_;
    MainWindow* window_ = nullptr;
};

// QtTest calls this before each test and each data row, so names taken in one row of
// output_folder_naming can't affect the next.
void TestExtractCommand::init()
{
    dir_ = new QTemporaryDir;
    dialogs_ = std::make_shared<ScriptedDialogs>();
    window_ = new MainWindow(Resources {dir_->path()}, dialogs_);
}

void TestExtractCommand::cleanup()
{
    // A job may still be running when a test ends, so the window has to be idle before it is
    // deleted. The directory goes last because its destructor removes the files the window works
    // on.
    QVERIFY(wait_for_idle(window_));
    delete window_;
    delete dir_;
}

void TestExtractCommand::button_opens_the_dialog_and_cancel_does_nothing()
{
    parts(window_).extract_nav->click();
    QCOMPARE(dialogs_->kinds(), QStringList {"open"});
    QCOMPARE(dialogs_->calls.first().title, QStringLiteral("압축 해제할 파일 선택"));
    QCOMPARE(dialogs_->calls.first().text, QDir::homePath() + "/Downloads");
    QCOMPARE(dialogs_->calls.first().filter,
             QStringLiteral("지원 압축 파일 (*.zip *.jar *.tar *.tgz *.tar.gz *.tbz *.tbz2 *.tar.bz2);;"
                            "ZIP 및 JAR (*.zip *.jar);;TAR 계열 (*.tar *.tgz *.tar.gz *.tbz *.tbz2 *.tar.bz2)"));
    QVERIFY(!window_->is_busy());
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("준비됨"));

    // An archive picked, then the folder dialog cancelled: still nothing.
    write_text(path("A/photos.tar.gz"), "x");
    // Only the open dialog gets an answer, so the command reaches the folder dialog and stops
    // there. The calls are not cleared in between: the first "open" below belongs to the earlier
    // click.
    dialogs_->open_answers.enqueue(path("A/photos.tar.gz"));
    parts(window_).extract_nav->click();
    QCOMPARE(dialogs_->kinds(), QStringList({"open", "open", "directory"}));
    QCOMPARE(dialogs_->calls.last().title, QStringLiteral("압축 해제 위치 선택"));
    QCOMPARE(dialogs_->calls.last().text, path("A"));
    QVERIFY(!window_->is_busy());
    // No output folder may appear before a location is chosen, so A still holds just the archive.
    QCOMPARE(QDir(path("A")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList {"photos.tar.gz"});
}

// A name is settled in two steps: the first free name beside the archive becomes the suggestion,
// which is then made unique in the chosen folder. in_a feeds the first step and in_b the second.
void TestExtractCommand::output_folder_naming_data()
{
    QTest::addColumn<QStringList>("in_a");  // entries made beside the archive
    QTest::addColumn<QStringList>("in_b");  // entries made in folder B
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("output");
    QTest::newRow("nothing taken") << QStringList {} << QStringList {} << "A"
                                   << "A/photos";
    QTest::newRow("taken beside the archive") << QStringList {"photos"} << QStringList {} << "A"
                                              << "A/photos_2";
    QTest::newRow("suggestion carries over") << QStringList {"photos"} << QStringList {} << "B"
                                             << "B/photos_2";
    // photos is free in A and stays the suggestion; in B both photos and photos_2 are taken, which
    // gives photos_3.
    QTest::newRow("taken in the chosen folder") << QStringList {} << QStringList {"photos", "photos_2"} << "B"
                                                << "B/photos_3";
    // photos is taken in A, so the suggestion is photos_2. That is taken in B and gets a number of
    // its own: photos_2_2, not photos_3.
    QTest::newRow("second number after the first") << QStringList {"photos"} << QStringList {"photos_2"} << "B"
                                                   << "B/photos_2_2";
}

void TestExtractCommand::output_folder_naming()
{
    QFETCH(QStringList, in_a);
    QFETCH(QStringList, in_b);
    QFETCH(QString, chosen);
    QFETCH(QString, output);
    write_text(path("content/note.txt"), "hello");
    QVERIFY(QDir().mkpath(path("A")));
    QVERIFY(QDir().mkpath(path("B")));
    QVERIFY(make_tar_gz(path("A/photos.tar.gz"), path("content"), "note.txt"));
    for (const QString& name : in_a)
        write_text(path("A/" + name), "taken");  // a file takes the name as well as a folder
    for (const QString& name : in_b)
        QVERIFY(QDir().mkpath(path("B/" + name)));

    dialogs_->directory_answers.enqueue(path(chosen));
    window_->extract_archive(path("A/photos.tar.gz"));
    // Read before wait_for_idle, which lets the job finish and its own texts replace this one.
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("압축 해제 진행 중..."));
    QVERIFY(wait_for_idle(window_));
    QCOMPARE(dialogs_->kinds(), QStringList({"directory", "information"}));
    QCOMPARE(dialogs_->calls.last().title, QStringLiteral("압축 해제 완료"));
    QCOMPARE(dialogs_->calls.last().text,
             QStringLiteral("압축 파일을 안전하게 해제했습니다.\n\n저장 위치:\n") +
                 QDir::toNativeSeparators(path(output)));
    QCOMPARE(tree_of(path(output)).value("note.txt"), QByteArray("hello"));
}

void TestExtractCommand::given_path_is_resolved_and_checked()
{
    // A relative path counts from the working directory and links are resolved (Windows makes
    // symbolic links only with a privilege: there the archive is named directly).
    write_text(path("content/x.txt"), "x");
    QVERIFY(make_tar_gz(path("real.tgz"), path("content"), "x.txt"));
    QString given = QStringLiteral("real.tgz");
    if (!kWindows) {
        given = QStringLiteral("link.tgz");
        QVERIFY(QFile::link(path("real.tgz"), path(given)));
    }
    // The working directory belongs to the whole process, so it is changed just for the call and
    // put back before the checks, since a failed check leaves the test at once.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    window_->extract_archive(given);
    QDir::setCurrent(previous);
    QCOMPARE(dialogs_->kinds(), QStringList {"directory"});
    // With no folder answer queued the run ends at this dialog. Its starting folder is compared in
    // canonical form because the temporary path may itself run through a link.
    QCOMPARE(dialogs_->calls.last().text, QFileInfo(dir_->path()).canonicalFilePath());

    // Deleted before the command ran: a warning with the resolved native path.
    dialogs_->calls.clear();
    QDir::setCurrent(dir_->path());
    window_->extract_archive("gone.zip");
    QDir::setCurrent(previous);
    QCOMPARE(dialogs_->kinds(), QStringList {"warning"});
    QCOMPARE(dialogs_->calls.first().title, QStringLiteral("파일 없음"));
    // canonicalFilePath gives an empty string for a missing file, so the expected path is built
    // from the existing directory and the name.
    QCOMPARE(dialogs_->calls.first().text,
             QStringLiteral("압축 파일을 찾을 수 없습니다.\n") +
                 QDir::toNativeSeparators(QFileInfo(dir_->path()).canonicalFilePath() + "/gone.zip"));
    QVERIFY(!window_->is_busy());

    // A folder is no archive either.
    dialogs_->calls.clear();
    window_->extract_archive(path("content"));
    QCOMPARE(dialogs_->kinds(), QStringList {"warning"});
}

// Taking the extension off ".zip" leaves nothing to name the output folder after, so a fixed name
// is used.
void TestExtractCommand::archive_named_only_an_extension()
{
    write_text(path("content/a.txt"), "a");
    // The content is a gzip-compressed tar despite the .zip name, so the extraction below succeeds
    // only if the format is not taken from the name.
    QVERIFY(make_tar_gz(path(".zip"), path("content"), "a.txt"));
    QCOMPARE(suggested_extract_name(path(".zip")), QStringLiteral("압축해제"));
    dialogs_->directory_answers.enqueue(dir_->path());
    window_->extract_archive(path(".zip"));
    QVERIFY(wait_for_idle(window_));
    QCOMPARE(tree_of(path("압축해제")).value("a.txt"), QByteArray("a"));
}

QTEST_MAIN(TestExtractCommand)
#include "test_extract_command.moc"
