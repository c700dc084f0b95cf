// Start-up: which argument is taken as an archive, where resources are found, a window
// that starts cleanly without its image files, images sharp on scaled screens, the dialog
// of an archive argument over the shown window, and Qt's own texts in Korean.

#include "window/main_window.h"
#include "window/resources.h"
#include "support/gui.h"
#include "support/platform.h"
#include "support/scripted_dialogs.h"
#include "startup/startup.h"
#include "startup/translations.h"
#include "window/image_label.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTranslator>
#include <QWindow>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Qt's Korean catalogue and the application's own for one test; English texts and the locale
// as they were once it ends.
class KoreanTexts {
public:
    KoreanTexts() : installed(install_qt_korean_translation(QCoreApplication::applicationDirPath())) { }
    ~KoreanTexts()
    {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>())
            QCoreApplication::removeTranslator(translator);
        QLocale::setDefault(locale_before_);
    }
    KoreanTexts(const KoreanTexts&) = delete;
    KoreanTexts& operator=(const KoreanTexts&) = delete;

private:
    const QLocale locale_before_;  // taken before the installation makes Korean the default

public:
    const bool installed;
};

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void archive_argument_data();
    void archive_argument();
    void resources_are_found_installed_beside_or_in_the_source_tree();
    void window_starts_without_image_files();
    void window_shows_image_files_scaled_to_fit();
    void images_have_the_pixels_of_a_scaled_screen_data();
    void images_have_the_pixels_of_a_scaled_screen();
    void archive_argument_opens_the_extract_command();
    void archive_dialog_waits_for_the_window_on_screen();
    void archive_is_extracted_when_the_window_is_never_exposed();
    void qt_texts_are_korean();
    void file_dialog_names_types_in_korean();
    void korean_translation_beside_the_executable_comes_first();

private:
    QVariant offer_made_before_;
};

// On Windows the start-up actions include the first-run offer, which would register this
// test program with the shell and open the settings page: the user's store says the offer
// was made while the tests run, and gets its own value back afterwards.
void TestStartup::initTestCase()
{
    if (!test_support::kWindows)
        return;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Morvane", "MorvaneZIP");
    offer_made_before_ = settings.value("default_app_prompt_shown");
    settings.setValue("default_app_prompt_shown", true);
}

void TestStartup::cleanupTestCase()
{
    if (!test_support::kWindows)
        return;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Morvane", "MorvaneZIP");
    if (offer_made_before_.isValid())
        settings.setValue("default_app_prompt_shown", offer_made_before_);
    else
        settings.remove("default_app_prompt_shown");
}

void TestStartup::archive_argument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList {} << "";
    QTest::newRow("two files: the first, even if not an archive") << QStringList {"notes.txt", "a.zip"} << "notes.txt";
    QTest::newRow("folder skipped") << QStringList {"folder", "a.zip"} << "a.zip";
    QTest::newRow("missing skipped") << QStringList {"missing.zip", "a.zip"} << "a.zip";
    // Windows makes symbolic links only with a privilege (QFile::link makes a shortcut file there).
    if (!test_support::kWindows) {
        QTest::newRow("link to a file, as written") << QStringList {"link.zip"} << "link.zip";
        QTest::newRow("dangling link skipped") << QStringList {"dangling.zip", "사진.zip"} << "사진.zip";
    }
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
    if (!test_support::kWindows) {
        QVERIFY(QFile::link("a.zip", dir.filePath("link.zip")));
        QVERIFY(QFile::link("nothing.zip", dir.filePath("dangling.zip")));
    }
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

void TestStartup::images_have_the_pixels_of_a_scaled_screen_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("box");
    QTest::addColumn<qreal>("dpr");
    const Resources source = locate_resources(QStringLiteral("/nonexistent"));
    for (const qreal dpr : {1.0, 1.5, 2.0, 3.0}) {
        QTest::addRow("logo at %g", dpr) << source.logo_icon() << 48 << dpr;
        QTest::addRow("mascot at %g", dpr) << source.app_icon() << 150 << dpr;
    }
}

void TestStartup::images_have_the_pixels_of_a_scaled_screen()
{
    QFETCH(QString, image);
    QFETCH(int, box);
    QFETCH(qreal, dpr);
    const QPixmap pixmap = image_for_box(image, box, dpr);
    QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(box, box));
    QCOMPARE(pixmap.devicePixelRatio(), dpr);
    // Drawn from a source with that many pixels, not blown up from a smaller one.
    QCOMPARE(pixmap.width(), qRound(box * dpr));
}

void TestStartup::archive_argument_opens_the_extract_command()
{
    QTemporaryDir dir;
    test_support::write_file(dir.filePath("photos.zip"), {});
    auto dialogs = std::make_shared<ScriptedDialogs>();
    MainWindow window(Resources {dir.path()}, dialogs);
    window.show();
    schedule_startup_actions(window, {"--unknown", dir.filePath("photos.zip")});
    QTRY_COMPARE(dialogs->kinds(), QStringList {"directory"});
    QCOMPARE(dialogs->calls.first().title, QStringLiteral("압축 해제 위치 선택"));
    QCOMPARE(dialogs->calls.first().parent, &window);
    QCOMPARE(dialogs->calls.first().text, QFileInfo(dir.path()).canonicalFilePath());
    // Cancelled: the window stays idle and nothing was extracted.
    QTest::qWait(400);
    QCOMPARE(dialogs->kinds(), QStringList {"directory"});
    QVERIFY(!window.is_busy());
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList {"photos.zip"});
}

void TestStartup::archive_dialog_waits_for_the_window_on_screen()
{
    QTemporaryDir dir;
    test_support::write_file(dir.filePath("photos.zip"), {});
    auto dialogs = std::make_shared<ScriptedDialogs>();
    MainWindow window(Resources {dir.path()}, dialogs);
    bool parent_on_screen = false;
    dialogs->on_call = [&](const DialogCall& call) {
        parent_on_screen = call.parent && call.parent->windowHandle() && call.parent->windowHandle()->isExposed();
    };
    schedule_startup_actions(window, {dir.filePath("photos.zip")});
    QTest::qWait(200);
    QVERIFY2(dialogs->calls.isEmpty(), "a dialog came before the window was shown");
    window.show();
    QTRY_COMPARE(dialogs->kinds(), QStringList {"directory"});
    QCOMPARE(dialogs->calls.first().parent, &window);
    QVERIFY(parent_on_screen);
}

// A window started minimized is not exposed until the user restores it, nor is one that is
// never shown (the offscreen platform exposes even a minimized window, so the test takes the
// hidden one); the archive it was given is still taken up, with the window as the dialog's
// parent.
void TestStartup::archive_is_extracted_when_the_window_is_never_exposed()
{
    QTemporaryDir dir;
    test_support::write_file(dir.filePath("photos.zip"), {});
    auto dialogs = std::make_shared<ScriptedDialogs>();
    MainWindow window(Resources {dir.path()}, dialogs);
    schedule_startup_actions(window, {dir.filePath("photos.zip")});
    QTRY_COMPARE_WITH_TIMEOUT(dialogs->kinds(), QStringList {"directory"}, 5000);
    QVERIFY(!window.windowHandle() || !window.windowHandle()->isExposed());
    QCOMPARE(dialogs->calls.first().title, QStringLiteral("압축 해제 위치 선택"));
    QCOMPARE(dialogs->calls.first().parent, &window);
}

void TestStartup::qt_texts_are_korean()
{
    if (find_qt_korean_translation(QCoreApplication::applicationDirPath()).isEmpty())
        QSKIP("qtbase_ko.qm not found (Debian: qt6-translations-l10n)");
    const KoreanTexts korean;
    QVERIFY(korean.installed);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("취소"));
    QMessageBox box(QMessageBox::Question, QStringLiteral("파일 바꾸기"), QStringLiteral("바꾸시겠습니까?"),
                    QMessageBox::Yes | QMessageBox::No);
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        const QString text = box.button(button)->text();
        QVERIFY2(!text.contains(QLatin1String("Yes")) && !text.contains(QLatin1String("No")), qPrintable(text));
    }
    QFileDialog dialog(nullptr, QStringLiteral("압축 파일 저장"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        for (const char* english : {"Save", "Cancel", "Open"})
            QVERIFY2(!button->text().contains(QLatin1String(english)), qPrintable(button->text()));
    }
    for (const char* name : {"fileNameLabel", "lookInLabel", "fileTypeLabel"}) {
        const QString text = dialog.findChild<QLabel*>(QLatin1String(name))->text();
        QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))), qPrintable(text));
    }
}

// What Qt's Korean catalogue lacks, the application's supplies: the file dialog's type column
// names a folder 폴더 (Qt alone says "Folder") and a file by its Korean MIME description.
void TestStartup::file_dialog_names_types_in_korean()
{
    if (find_qt_korean_translation(QCoreApplication::applicationDirPath()).isEmpty())
        QSKIP("qtbase_ko.qm not found (Debian: qt6-translations-l10n)");
    const KoreanTexts korean;
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("사진"));
    // An empty ZIP archive: its end record alone.
    test_support::write_file(dir.filePath("모음.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));

    QFileDialog dialog(nullptr, QStringLiteral("압축 해제할 파일 선택"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    const QRegularExpression english(QStringLiteral("[A-Za-z]{3}"));
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString header = model->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(!header.contains(english), qPrintable(header));
    }
    const auto type_of = [model](const QString& path) { return model->data(model->index(path, 2)).toString(); };
    // Windows names a folder's type itself, in its own language ("파일 폴더" on Korean Windows).
    QTRY_COMPARE(type_of(dir.filePath("사진")),
                 test_support::kWindows ? QStringLiteral("파일 폴더") : QStringLiteral("폴더"));
    QTRY_VERIFY2(type_of(dir.filePath("모음.zip")).contains(QRegularExpression(QStringLiteral("\\p{Hangul}"))),
                 qPrintable(type_of(dir.filePath("모음.zip"))));
}

void TestStartup::korean_translation_beside_the_executable_comes_first()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("translations"));
    QFile file(dir.filePath("translations/qtbase_ko.qm"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(find_qt_korean_translation(dir.path()), dir.filePath("translations/qtbase_ko.qm"));
}

// The window's own first size fits this screen.
MORVANE_TEST_MAIN_WITH_SCREEN(TestStartup, 1920, 1080)
#include "test_startup.moc"
