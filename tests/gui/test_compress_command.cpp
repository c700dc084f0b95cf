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

QString label(int row)
{
    return compress_filters().at(row).label;
}

// The kind of archive a file holds, by its first bytes.
QString kind_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    const QByteArray head = file.read(512);
    if (head.startsWith("PK"))
        return "zip";
    if (head.startsWith("\x1f\x8b"))
        return "gzip";
    if (head.startsWith("BZh"))
        return "bzip2";
    if (head.size() >= 262 && head.mid(257, 5) == "ustar")
        return "tar";
    return "unknown";
}

}  // namespace

class TestCompressCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { zip_service::ensure_utf8_locale(); }
    void init();
    void cleanup();

    void empty_list_only_informs();
    void proposed_target_data();
    void proposed_target();
    void dialog_is_asked_with_proposal_and_filters();
    void cancel_changes_nothing();
    void filter_chooses_format_and_fixes_extension_data();
    void filter_chooses_format_and_fixes_extension();
    void replacing_a_file_the_dialog_never_named_needs_consent();
    void job_works_on_a_copy_of_the_list();

private:
    QString path(const QString& name) const { return _dir->filePath(name); }
    QTemporaryDir* _dir = nullptr;
    std::shared_ptr<ScriptedDialogs> _dialogs;
    MainWindow* _window = nullptr;
};

void TestCompressCommand::init()
{
    _dir = new QTemporaryDir;
    _dialogs = std::make_shared<ScriptedDialogs>();
    _window = new MainWindow(Resources{_dir->path()}, _dialogs);
}

void TestCompressCommand::cleanup()
{
    QVERIFY(wait_for_idle(_window));
    delete _window;
    delete _dir;
}

void TestCompressCommand::empty_list_only_informs()
{
    parts(_window).compress_nav->click();
    QCOMPARE(_dialogs->kinds(), QStringList{"information"});
    QCOMPARE(_dialogs->calls.first().title, QStringLiteral("압축할 항목 없음"));
    QCOMPARE(_dialogs->calls.first().text, QStringLiteral("먼저 압축할 파일이나 폴더를 추가하세요."));
    QCOMPARE(parts(_window).status_label->text(), QStringLiteral("준비됨"));
}

void TestCompressCommand::proposed_target_data()
{
    QTest::addColumn<QStringList>("entries");  // names created in the temp dir; trailing "/" = folder
    QTest::addColumn<QString>("name");
    QTest::newRow("folder keeps dots") << QStringList{"Photos.old/"} << "Photos.old.zip";
    QTest::newRow("file loses last suffix") << QStringList{"report.tar.gz"} << "report.tar.zip";
    QTest::newRow("hidden file") << QStringList{".profile"} << ".profile.zip";
    QTest::newRow("stem only spaces") << QStringList{"   .txt"} << "MorvaneArchive.zip";
    QTest::newRow("two entries") << QStringList{"a.txt", "b/"} << "MorvaneArchive.zip";
    QTest::newRow("Korean") << QStringList{"사진 모음/"} << "사진 모음.zip";
}

void TestCompressCommand::proposed_target()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, name);
    QStringList paths;
    for (const QString& entry : entries) {
        if (entry.endsWith('/'))
            QDir(_dir->path()).mkpath(entry);
        else
            write_text(path(entry), "x");
        paths << QFileInfo(path(entry)).canonicalFilePath();
    }
    QCOMPARE(default_archive_path(paths), QDir::homePath() + "/Downloads/" + name);
    QCOMPARE(default_archive_path({"/"}), QDir::homePath() + "/Downloads/MorvaneArchive.zip");
}

void TestCompressCommand::dialog_is_asked_with_proposal_and_filters()
{
    write_text(path("report.txt"), "x");
    _window->add_paths({path("report.txt")});
    for (int run = 0; run < 2; ++run)
        _window->compress_items();
    QCOMPARE(_dialogs->kinds(), QStringList({"save", "save"}));
    for (const DialogCall& call : _dialogs->calls) {
        QCOMPARE(call.title, QStringLiteral("압축 파일 저장"));
        QCOMPARE(call.text, QDir::homePath() + "/Downloads/report.zip");
        QCOMPARE(call.filter, QStringLiteral("ZIP 압축 파일 (*.zip);;TAR 압축 파일 (*.tar);;TGZ 압축 파일 (*.tgz);;"
                                             "TAR.GZ 압축 파일 (*.tar.gz);;TBZ2 압축 파일 (*.tbz2);;"
                                             "TAR.BZ2 압축 파일 (*.tar.bz2)"));
    }
}

void TestCompressCommand::cancel_changes_nothing()
{
    write_text(path("a.txt"), "x");
    _window->add_paths({path("a.txt")});
    _window->compress_items();
    QVERIFY(!_window->is_busy());
    QCOMPARE(parts(_window).status_label->text(), QStringLiteral("1개 항목이 추가되었습니다."));
    QCOMPARE(_window->paths().size(), 1);
}

void TestCompressCommand::filter_chooses_format_and_fixes_extension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format_name");
    QTest::newRow("ZIP: tar replaced") << "backup.tar" << label(0) << "backup.zip" << "zip" << "ZIP";
    QTest::newRow("TAR") << "backup" << label(1) << "backup.tar" << "tar" << "TAR";
    QTest::newRow("TGZ: tar.gz replaced") << "backup.tar.gz" << label(2) << "backup.tgz" << "gzip" << "TGZ";
    QTest::newRow("TAR.GZ: user case kept") << "BACKUP.TAR.GZ" << label(3) << "BACKUP.TAR.GZ" << "gzip" << "TAR.GZ";
    QTest::newRow("TBZ2: typed zip replaced") << "x.zip" << label(4) << "x.tbz2" << "bzip2" << "TBZ2";
    QTest::newRow("TAR.BZ2") << "x" << label(5) << "x.tar.bz2" << "bzip2" << "TAR.BZ2";
    QTest::newRow("ZIP: 7z kept") << "backup.7z" << label(0) << "backup.7z.zip" << "zip" << "ZIP";
    QTest::newRow("typed extension never chooses") << "backup.tar.bz2" << label(0) << "backup.zip" << "zip" << "ZIP";
    QTest::newRow("unknown filter text: ZIP") << "y" << "TAR 압축 파일 (*.TAR)" << "y.zip" << "zip" << "ZIP";
    QTest::newRow("empty filter text: ZIP") << "z" << "" << "z.zip" << "zip" << "ZIP";
    QTest::newRow("only an extension") << ".tgz" << label(1) << "MorvaneArchive.tar" << "tar" << "TAR";
}

void TestCompressCommand::filter_chooses_format_and_fixes_extension()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QString, kind);
    QFETCH(QString, format_name);
    write_text(path("src/a.txt"), "hello");
    _window->add_paths({path("src")});
    QVERIFY(QDir(_dir->path()).mkpath("out"));
    _dialogs->save_answers.enqueue({path("out/" + typed), filter});
    _window->compress_items();
    QCOMPARE(parts(_window).status_label->text(), format_name + QStringLiteral(" 압축 진행 중..."));
    QVERIFY(wait_for_idle(_window));
    QCOMPARE(_dialogs->kinds(), QStringList({"save", "information"}));
    QCOMPARE(_dialogs->calls.last().title, QStringLiteral("압축 완료"));
    QCOMPARE(_dialogs->calls.last().text, format_name + QStringLiteral(" 압축 파일을 만들었습니다.\n\n저장 위치:\n") +
                                              QDir::toNativeSeparators(path("out/" + written)));
    QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    QCOMPARE(kind_of(path("out/" + written)), kind);
}

void TestCompressCommand::replacing_a_file_the_dialog_never_named_needs_consent()
{
    write_text(path("a.txt"), "new content");
    write_text(path("backup.zip"), "precious");
    _window->add_paths({path("a.txt")});

    _dialogs->save_answers.enqueue({path("backup.tar"), label(0)});
    _dialogs->question_answers.enqueue(QMessageBox::No);
    _window->compress_items();
    QCOMPARE(_dialogs->kinds(), QStringList({"save", "question"}));
    QVERIFY(_dialogs->calls.last().text.endsWith(QDir::toNativeSeparators(path("backup.zip"))));
    QVERIFY(!_window->is_busy());
    QCOMPARE(tree_of(_dir->path()).value("backup.zip"), QByteArray("precious"));

    _dialogs->save_answers.enqueue({path("backup.tar"), label(0)});
    _dialogs->question_answers.enqueue(QMessageBox::Yes);
    _window->compress_items();
    QVERIFY(wait_for_idle(_window));
    QCOMPARE(kind_of(path("backup.zip")), QStringLiteral("zip"));

    // The name the dialog returned itself was already confirmed there: no second question.
    _dialogs->calls.clear();
    _dialogs->save_answers.enqueue({path("backup.zip"), label(0)});
    _window->compress_items();
    QVERIFY(wait_for_idle(_window));
    QCOMPARE(_dialogs->kinds(), QStringList({"save", "information"}));
}

void TestCompressCommand::job_works_on_a_copy_of_the_list()
{
    write_text(path("first.txt"), "1");
    write_text(path("second.txt"), "2");
    _window->add_paths({path("first.txt")});
    _dialogs->save_answers.enqueue({path("out.tar"), label(1)});
    _window->compress_items();
    _window->remove_path(_window->paths().first());
    _window->add_paths({path("second.txt")});
    QVERIFY(wait_for_idle(_window));
    QFile archive(path("out.tar"));
    QVERIFY(archive.open(QIODevice::ReadOnly));
    const QByteArray content = archive.readAll();
    QVERIFY(content.contains("first.txt"));
    QVERIFY(!content.contains("second.txt"));
    QCOMPARE(_window->paths().size(), 1);
}

QTEST_MAIN(TestCompressCommand)
#include "test_compress_command.moc"
