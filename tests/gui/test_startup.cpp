// Start-up: which argument is taken as an archive, where resources are found, and a
// window that starts cleanly without its image files.

#include "window/main_window.h"
#include "startup/resources.h"
#include "support/scripted_dialogs.h"
#include "startup/startup.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void archive_argument_data();
    void archive_argument();
    void resources_are_found_installed_beside_or_in_the_source_tree();
    void window_starts_without_image_files();
    void window_shows_image_files_scaled_to_fit();
    void archive_argument_opens_the_extract_command();
};

void TestStartup::archive_argument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList {} << "";
    QTest::newRow("two files: the first, even if not an archive") << QStringList {"notes.txt", "a.zip"} << "notes.txt";
    QTest::newRow("folder skipped") << QStringList {"folder", "a.zip"} << "a.zip";
    QTest::newRow("missing skipped") << QStringList {"missing.zip", "a.zip"} << "a.zip";
    QTest::newRow("link to a file, as written") << QStringList {"link.zip"} << "link.zip";
    QTest::newRow("dangling link skipped") << QStringList {"dangling.zip", "사진.zip"} << "사진.zip";
    QTest::newRow("only folders") << QStringList {"folder", "."} << "";
}

void TestStartup::archive_argument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const char* name : {"notes.txt", "a.zip", "사진.zip"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkpath("folder"));
    QVERIFY(QFile::link("a.zip", dir.filePath("link.zip")));
    QVERIFY(QFile::link("nothing.zip", dir.filePath("dangling.zip")));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString found = find_archive_argument(arguments);
    QDir::setCurrent(previous);
    QCOMPARE(found, expected);
}

void TestStartup::resources_are_found_installed_beside_or_in_the_source_tree()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("prefix/bin"));
    QVERIFY(QDir(dir.path()).mkpath("prefix/share/morvanezip/assets"));
    QCOMPARE(locate_resources(dir.filePath("prefix/bin")).base_directory, dir.filePath("prefix/share/morvanezip"));
    QVERIFY(QDir(dir.path()).mkpath("portable/assets"));
    QCOMPARE(locate_resources(dir.filePath("portable")).base_directory, dir.filePath("portable"));
    const Resources source = locate_resources(dir.filePath("elsewhere"));
    QVERIFY(QFileInfo::exists(source.app_icon()));
    QVERIFY(QFileInfo::exists(source.logo_icon()));
    QCOMPARE(source.app_icon(), source.base_directory + "/assets/app_icon.png");
}

void TestStartup::window_starts_without_image_files()
{
    QTemporaryDir dir;
    MainWindow window(Resources {dir.path()}, std::make_shared<ScriptedDialogs>());
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("MorvaneZIP"));
    QCOMPARE(window.size(), QSize(1080, 720));
    QCOMPARE(window.minimumSize(), QSize(900, 620));
    QVERIFY(window.windowIcon().isNull() || window.windowIcon().cacheKey() == QApplication::windowIcon().cacheKey());
    auto* mark = window.findChild<QLabel*>("brandMark");
    QCOMPARE(mark->size(), QSize(52, 52));
    QVERIFY(mark->pixmap().isNull());
    QVERIFY(window.findChild<QLabel*>("mascot")->pixmap().isNull());
}

void TestStartup::window_shows_image_files_scaled_to_fit()
{
    const Resources source = locate_resources(QStringLiteral("/nonexistent"));
    MainWindow window(source, std::make_shared<ScriptedDialogs>());
    const QPixmap mark = window.findChild<QLabel*>("brandMark")->pixmap();
    QCOMPARE(qMax(mark.width(), mark.height()), 48);
    const QPixmap mascot = window.findChild<QLabel*>("mascot")->pixmap();
    QCOMPARE(qMax(mascot.width(), mascot.height()), 150);
    QVERIFY(!window.windowIcon().isNull());
}

void TestStartup::archive_argument_opens_the_extract_command()
{
    QTemporaryDir dir;
    QFile archive(dir.filePath("photos.zip"));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    archive.close();
    auto dialogs = std::make_shared<ScriptedDialogs>();
    MainWindow window(Resources {dir.path()}, dialogs);
    schedule_startup_actions(window, {"--unknown", dir.filePath("photos.zip")});
    QTRY_COMPARE(dialogs->kinds(), QStringList {"directory"});
    QCOMPARE(dialogs->calls.first().title, QStringLiteral("압축 해제 위치 선택"));
    QCOMPARE(dialogs->calls.first().text, QFileInfo(dir.path()).canonicalFilePath());
    // Cancelled: the window stays idle and nothing was extracted.
    QTest::qWait(400);
    QCOMPARE(dialogs->kinds(), QStringList {"directory"});
    QVERIFY(!window.is_busy());
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList {"photos.zip"});
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
