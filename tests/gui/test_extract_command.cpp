// The extract command: the open dialog, a given path checked and resolved, the folder
// name made unique beside the archive and again in the chosen folder, and the job's texts.

#include "commands/extract_command.h"
#include "support/gui.h"
#include "support/scripted_dialogs.h"

#include "zip_service/utf8_locale.h"

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

using namespace test_support;

namespace {

// A small archive made by a peer tool, so this test does not lean on our own writer.
bool make_tar_gz(const QString& archive, const QString& folder, const QString& member)
{
    return QProcess::execute("tar", {"-czf", archive, "-C", folder, member}) == 0;
}

}  // namespace

class TestExtractCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { zip_service::ensure_utf8_locale(); }
    void init();
    void cleanup();

    void button_opens_the_dialog_and_cancel_does_nothing();
    void output_folder_naming_data();
    void output_folder_naming();
    void given_path_is_resolved_and_checked();
    void archive_named_only_an_extension();

private:
    QString path(const QString& name) const { return _dir->filePath(name); }
    QTemporaryDir* _dir = nullptr;
    std::shared_ptr<ScriptedDialogs> _dialogs;
    MainWindow* _window = nullptr;
};

void TestExtractCommand::init()
{
    _dir = new QTemporaryDir;
    _dialogs = std::make_shared<ScriptedDialogs>();
    _window = new MainWindow(Resources{_dir->path()}, _dialogs);
}

void TestExtractCommand::cleanup()
{
    QVERIFY(wait_for_idle(_window));
    delete _window;
    delete _dir;
}

void TestExtractCommand::button_opens_the_dialog_and_cancel_does_nothing()
{
    parts(_window).extract_nav->click();
    QCOMPARE(_dialogs->kinds(), QStringList{"open"});
    QCOMPARE(_dialogs->calls.first().title, QStringLiteral("압축 해제할 파일 선택"));
    QCOMPARE(_dialogs->calls.first().text, QDir::homePath() + "/Downloads");
    QCOMPARE(_dialogs->calls.first().filter,
             QStringLiteral("지원 압축 파일 (*.zip *.jar *.tar *.tgz *.tar.gz *.tbz *.tbz2 *.tar.bz2);;"
                            "ZIP 및 JAR (*.zip *.jar);;TAR 계열 (*.tar *.tgz *.tar.gz *.tbz *.tbz2 *.tar.bz2)"));
    QVERIFY(!_window->is_busy());
    QCOMPARE(parts(_window).status_label->text(), QStringLiteral("준비됨"));

    // An archive picked, then the folder dialog cancelled: still nothing.
    write_text(path("A/photos.tar.gz"), "x");
    _dialogs->open_answers.enqueue(path("A/photos.tar.gz"));
    parts(_window).extract_nav->click();
    QCOMPARE(_dialogs->kinds(), QStringList({"open", "open", "directory"}));
    QCOMPARE(_dialogs->calls.last().title, QStringLiteral("압축 해제 위치 선택"));
    QCOMPARE(_dialogs->calls.last().text, path("A"));
    QVERIFY(!_window->is_busy());
    QCOMPARE(QDir(path("A")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"photos.tar.gz"});
}

void TestExtractCommand::output_folder_naming_data()
{
    QTest::addColumn<QStringList>("in_a");  // entries made beside the archive
    QTest::addColumn<QStringList>("in_b");  // entries made in folder B
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("output");
    QTest::newRow("nothing taken") << QStringList{} << QStringList{} << "A" << "A/photos";
    QTest::newRow("taken beside the archive") << QStringList{"photos"} << QStringList{} << "A" << "A/photos_2";
    QTest::newRow("suggestion carries over") << QStringList{"photos"} << QStringList{} << "B" << "B/photos_2";
    QTest::newRow("taken in the chosen folder") << QStringList{} << QStringList{"photos", "photos_2"} << "B" << "B/photos_3";
    QTest::newRow("second number after the first") << QStringList{"photos"} << QStringList{"photos_2"} << "B"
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

    _dialogs->directory_answers.enqueue(path(chosen));
    _window->extract_archive(path("A/photos.tar.gz"));
    QCOMPARE(parts(_window).status_label->text(), QStringLiteral("압축 해제 진행 중..."));
    QVERIFY(wait_for_idle(_window));
    QCOMPARE(_dialogs->kinds(), QStringList({"directory", "information"}));
    QCOMPARE(_dialogs->calls.last().title, QStringLiteral("압축 해제 완료"));
    QCOMPARE(_dialogs->calls.last().text, QStringLiteral("압축 파일을 안전하게 해제했습니다.\n\n저장 위치:\n") +
                                              QDir::toNativeSeparators(path(output)));
    QCOMPARE(tree_of(path(output)).value("note.txt"), QByteArray("hello"));
}

void TestExtractCommand::given_path_is_resolved_and_checked()
{
    // A relative path counts from the working directory and links are resolved.
    write_text(path("content/x.txt"), "x");
    QVERIFY(make_tar_gz(path("real.tgz"), path("content"), "x.txt"));
    QVERIFY(QFile::link(path("real.tgz"), path("link.tgz")));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(_dir->path());
    _window->extract_archive("link.tgz");
    QDir::setCurrent(previous);
    QCOMPARE(_dialogs->kinds(), QStringList{"directory"});
    QCOMPARE(_dialogs->calls.last().text, QFileInfo(_dir->path()).canonicalFilePath());

    // Deleted before the command ran: a warning with the resolved native path.
    _dialogs->calls.clear();
    QDir::setCurrent(_dir->path());
    _window->extract_archive("gone.zip");
    QDir::setCurrent(previous);
    QCOMPARE(_dialogs->kinds(), QStringList{"warning"});
    QCOMPARE(_dialogs->calls.first().title, QStringLiteral("파일 없음"));
    QCOMPARE(_dialogs->calls.first().text, QStringLiteral("압축 파일을 찾을 수 없습니다.\n") +
                                               QDir::toNativeSeparators(QFileInfo(_dir->path()).canonicalFilePath() +
                                                                        "/gone.zip"));
    QVERIFY(!_window->is_busy());

    // A folder is no archive either.
    _dialogs->calls.clear();
    _window->extract_archive(path("content"));
    QCOMPARE(_dialogs->kinds(), QStringList{"warning"});
}

void TestExtractCommand::archive_named_only_an_extension()
{
    write_text(path("content/a.txt"), "a");
    QVERIFY(make_tar_gz(path(".zip"), path("content"), "a.txt"));
    QCOMPARE(suggested_extract_name(path(".zip")), QStringLiteral("압축해제"));
    _dialogs->directory_answers.enqueue(_dir->path());
    _window->extract_archive(path(".zip"));
    QVERIFY(wait_for_idle(_window));
    QCOMPARE(tree_of(path("압축해제")).value("a.txt"), QByteArray("a"));
}

QTEST_MAIN(TestExtractCommand)
#include "test_extract_command.moc"
