// The application end to end under the offscreen platform: a folder with Korean names and
// an empty subfolder packed through the real compress command into every format, each
// archive unpacked again through the extract command, and a hostile archive refused.

#include "commands/compress_command.h"
#include "support/gui.h"
#include "support/scripted_dialogs.h"

#include "zip_service/utf8_locale.h"

#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace test_support;

// Each test drives a shown MainWindow whose dialogs are answered from a scripted queue, then
// judges the outcome by the recorded dialog calls, the window's labels and the files on disk. An
// answer has to be queued before the command that asks for it starts, and wait_for_idle has to
// stand between starting a command and looking at its result. The temporary folder is both the
// resource folder and the place for sources, archives and unpacked files, and each test gets a
// fresh one.
class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { zip_service::ensure_utf8_locale(); }
    void init();
    void cleanup();

    void round_trip_through_both_commands_data();
    void round_trip_through_both_commands();
    void hostile_archive_ends_in_the_failure_box();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    QTemporaryDir* dir_ = nullptr;
    std::shared_ptr<ScriptedDialogs> dialogs_;
    MainWindow* window_ = nullptr;
};

void TestEndToEnd::init()
{
    dir_ = new QTemporaryDir;
    dialogs_ = std::make_shared<ScriptedDialogs>();
    window_ = new MainWindow(Resources {dir_->path()}, dialogs_);
    window_->show();
}

void TestEndToEnd::cleanup()
{
    // The window has to be idle before it is deleted, and it goes before the folder, so that a
    // command still at work does not lose its window or its files.
    QVERIFY(wait_for_idle(window_));
    delete window_;
    delete dir_;
}

void TestEndToEnd::round_trip_through_both_commands_data()
{
    QTest::addColumn<int>("row");
    const QList<ArchiveFilter> filters = compress_filters();
    // One data row for each offered filter, so a format added to compress_filters() is tested
    // without a change here.
    for (int row = 0; row < filters.size(); ++row)
        QTest::newRow(filters.at(row).format_name.toUtf8().constData()) << row;
}

void TestEndToEnd::round_trip_through_both_commands()
{
    QFETCH(int, row);
    const ArchiveFilter filter = compress_filters().at(row);
    write_text(path("사진 모음/여름/바다.txt"), "파도 소리");
    write_text(path("사진 모음/notes.md"), QByteArray(300000, 'n'));
    QVERIFY(QDir().mkpath(path("사진 모음/빈 폴더")));
    window_->add_paths({path("사진 모음")});

    QVERIFY(QDir().mkpath(path("out")));
    dialogs_->save_answers.enqueue({path("out/archive"), filter.label});
    parts(window_).compress_nav->click();
    QVERIFY(wait_for_idle(window_));
    QCOMPARE(dialogs_->calls.last().title, QStringLiteral("압축 완료"));
    // Cuts the extension out of the filter's label: a label ending in "(*.tar.gz)" leaves
    // ".tar.gz)" after "(*", and chopped(1) drops the bracket. The answer queued above had no
    // extension, so finding this file shows that the command added it.
    const QString archive = path("out/archive") + filter.label.section("(*", 1).chopped(1);
    QVERIFY2(QFileInfo(archive).isFile(), qPrintable(archive));
    QCOMPARE(parts(window_).progress_bar->value(), 100);

    QVERIFY(QDir().mkpath(path("unpacked")));
    dialogs_->directory_answers.enqueue(path("unpacked"));
    window_->extract_archive(archive);
    QVERIFY(wait_for_idle(window_));
    QCOMPARE(dialogs_->calls.last().title, QStringLiteral("압축 해제 완료"));
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("완료"));
    // The archive holds the folder under its own name; its contents, empty folder included, come back.
    QMap<QString, QByteArray> expected {{"사진 모음/", {}}};
    // The keys of tree_of are relative to the folder it is given, so "notes.md" has to become "사진
    // 모음/notes.md" to match the unpacked tree.
    const auto source = tree_of(path("사진 모음"));
    for (auto it = source.cbegin(); it != source.cend(); ++it)
        expected.insert("사진 모음/" + it.key(), it.value());
    QCOMPARE(tree_of(path("unpacked/archive")), expected);
}

void TestEndToEnd::hostile_archive_ends_in_the_failure_box()
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is needed to write the hostile archive");
    const QString archive = path("evil.zip");
    // Python's zipfile stores the member name as given, ".." included. ok.txt is written first, so
    // extraction meets it before the entry that is refused.
    QCOMPARE(QProcess::execute(python,
                               {"-c",
                                "import sys, zipfile\n"
                                "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                "    z.writestr('ok.txt', 'fine')\n"
                                "    z.writestr('../evil.txt', 'escaped')\n",
                                archive}),
             0);
    dialogs_->directory_answers.enqueue(dir_->path());
    window_->extract_archive(archive);
    QVERIFY(wait_for_idle(window_));
    QCOMPARE(dialogs_->calls.last().kind, QStringLiteral("critical"));
    QCOMPARE(dialogs_->calls.last().title, QStringLiteral("작업 실패"));
    QCOMPARE(dialogs_->calls.last().text, QStringLiteral("안전하지 않은 압축 경로입니다:\n../evil.txt"));
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("작업 실패"));
    QVERIFY(!QFile::exists(QFileInfo(dir_->path()).absolutePath() + "/evil.txt"));
    // Entries extracted before the refused one stay on disk, in the folder named after the
    // archive.
    QCOMPARE(tree_of(path("evil")).value("ok.txt"), QByteArray("fine"));
}

QTEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
