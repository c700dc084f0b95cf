// What Windows users meet and Linux cannot show: names Windows reads as devices or streams,
// paths compared without regard to case, Korean folders in every format, paths past 260
// characters. The name table runs everywhere; the rest runs in the Windows build (under wine).

#include "support/archive_builders.h"
#include "support/temp_folder.h"
#include "extract/windows_names.h"
#include "zip_service/zip_service.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace zip_service;
using test_support::error_text;
using test_support::read_tree;

using Tree = QMap<QString, QByteArray>;
// QTest::addColumn and QFETCH pass the enum through QVariant, which needs this declaration. It has
// to stand at global scope and before the first use as a column type.
Q_DECLARE_METATYPE(zip_service::WindowsNameProblem)

class TestWindowsPlatform : public test_support::TempFolderTest {
    Q_OBJECT

private slots:
    // Qt Test calls init before each data row, not once per class, so no row depends on files
    // another row left behind.
    void init() { make_temp_folder(); }

    void name_problems_data();
    void name_problems();
    void windows_names_are_refused_on_extraction_data();
    void windows_names_are_refused_on_extraction();
    void paths_are_compared_without_case();
    void names_windows_takes_for_one_file_data();
    void names_windows_takes_for_one_file();
    void korean_folders_round_trip_in_every_format_data();
    void korean_folders_round_trip_in_every_format();
    void paths_past_260_characters_data();
    void paths_past_260_characters();
    void failed_extraction_past_260_characters_leaves_no_folder();

private:
    QString deep_folder(const QString& name) const;
};

void TestWindowsPlatform::name_problems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<WindowsNameProblem>("problem");
    using P = WindowsNameProblem;
    QTest::newRow("CON") << "CON" << P::Device;
    // Case and anything after the first dot make no difference: "nul.txt" and "Aux.tar.gz" are
    // judged by "nul" and "Aux".
    QTest::newRow("nul with extension") << "nul.txt" << P::Device;
    QTest::newRow("Aux with two extensions") << "Aux.tar.gz" << P::Device;
    QTest::newRow("COM1") << "COM1" << P::Device;
    QTest::newRow("lpt9 with extension") << "lpt9.log" << P::Device;
    // Windows takes the superscript digits for port numbers too, so a check for '0' to '9' alone
    // would let this one through.
    QTest::newRow("COM superscript one") << QStringLiteral("COM\u00B9") << P::Device;
    // The part before the dot is "PRN " with a space at its end; the space has to be dropped
    // before the comparison, or the device goes unnoticed.
    QTest::newRow("space before the dot") << "PRN .txt" << P::Device;
    QTest::newRow("CONIN$") << "conin$" << P::Device;
    QTest::newRow("stream") << "a.txt:hidden" << P::Stream;
    QTest::newRow("stream with type") << "a:b:$DATA" << P::Stream;
    // One row for each forbidden character, the last holding a real tab as a control character.
    // The colon is absent because it has its own result, Stream.
    for (const char* bad : {"a<b", "a>b", "a\"b", "a|b", "a?b", "a*b", "tab\there"})
        QTest::newRow(bad) << QString::fromLatin1(bad) << P::Invalid;
    // Windows drops dots and spaces at the end of a name, so "notes." would land on the file
    // "notes".
    QTest::newRow("trailing dot") << "notes." << P::Invalid;
    QTest::newRow("trailing space") << "notes " << P::Invalid;
    QTest::newRow("three dots") << "..." << P::Invalid;
    // Their harmless twins.
    QTest::newRow("CONSOLE") << "CONSOLE.txt" << P::None;
    // Near misses that a prefix test would wrongly refuse: COM takes a single digit, and LPT
    // without a digit is an ordinary name.
    QTest::newRow("COM10") << "COM10" << P::None;
    QTest::newRow("LPT") << "LPT" << P::None;
    QTest::newRow("nul_") << "nul_" << P::None;
    // The part before the first dot decides, here "my"; a device name in the extension does no
    // harm.
    QTest::newRow("device name later") << "my.CON" << P::None;
    QTest::newRow("dots inside") << "...x" << P::None;
    QTest::newRow("Korean") << QStringLiteral("보고서.txt") << P::None;
}

void TestWindowsPlatform::name_problems()
{
    QFETCH(QString, name);
    QFETCH(WindowsNameProblem, problem);
    QCOMPARE(windows_name_problem(name), problem);
}

void TestWindowsPlatform::windows_names_are_refused_on_extraction_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("message");
    const QString device =
        QStringLiteral("보안을 위해 Windows 장치 이름(CON, NUL, COM1 등)인 항목은 해제하지 않습니다.");
    const QString stream = QStringLiteral("보안을 위해 대체 데이터 스트림(:)을 가리키는 항목은 해제하지 않습니다.");
    const QString invalid = QStringLiteral(
        "Windows 파일 이름으로 쓸 수 없는 이름(< > \" | ? * 또는 끝의 점·공백)이 포함된 항목은 해제할 수 없습니다.");
    for (const char* format : {"zip", "tar"}) {
        QTest::addRow("%s NUL", format) << format << QByteArray("docs/NUL") << device;
        QTest::addRow("%s con.txt", format) << format << QByteArray("con.txt") << device;
        QTest::addRow("%s device folder", format) << format << QByteArray("COM1/x.txt") << device;
        QTest::addRow("%s stream", format) << format << QByteArray("ok.txt:hidden") << stream;
        QTest::addRow("%s question mark", format) << format << QByteArray("what?.txt") << invalid;
        QTest::addRow("%s trailing dot", format) << format << QByteArray("docs./x") << invalid;
    }
}

// Never written to a device or a stream: the entry is refused with its name, and the entry
// before it stays.
void TestWindowsPlatform::windows_names_are_refused_on_extraction()
{
    ONLY_ON_WINDOWS();
    QFETCH(QString, format);
    QFETCH(QByteArray, name);
    QFETCH(QString, message);
    const QString archive = path("hostile.") + format;
    if (format == QLatin1String("zip"))
        test_support::write_zip(archive,
                                {test_support::file_entry("ok.txt", "ok"), test_support::file_entry(name, "x")});
    else
        test_support::write_tar(archive, {test_support::tar_file("ok.txt", "ok"), test_support::tar_file(name, "x")});
    QCOMPARE(error_text<InvalidInputError>([&] { extract_archive(archive, out()); }),
             message + QStringLiteral("\n항목: ") + QString::fromUtf8(name));
    QCOMPARE(read_tree(out()), (Tree {{"ok.txt", "ok"}}));
}

void TestWindowsPlatform::paths_are_compared_without_case()
{
    ONLY_ON_WINDOWS();
    test_support::write_file(path("Data/X.ZIP"), "older");
    // Both paths get backslashes, as Windows spells them, and differ in nothing but the case of
    // folder and file name.
    const QString source = QDir::toNativeSeparators(path("Data/X.ZIP"));
    const QString output = QDir::toNativeSeparators(path("data/x.zip"));
    QCOMPARE(error_text<InvalidInputError>([&] { create_archive({source}, output, "zip"); }),
             QStringLiteral("압축 대상 파일과 저장할 ZIP 파일이 같습니다."));
    // An empty text means that nothing was thrown: "x.tgz" beside "X.ZIP" is a different file even
    // without regard to case.
    QCOMPARE(error_text<InvalidInputError>([&] { create_archive({source}, path("data/x.tgz"), "tgz"); }),
             QString());  // another name: fine
    // The refusal has to come before the output is opened for writing, which would empty the
    // source; the old content shows that it did.
    QCOMPARE(test_support::read_file(path("Data/X.ZIP")), QByteArray("older"));
}

void TestWindowsPlatform::names_windows_takes_for_one_file_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("second");
    for (const char* format : {"zip", "tar"}) {
        // C3 89 is É and C3 A9 is é: a comparison that folds ASCII letters alone would take these
        // two for different files. The next row varies the folder instead and leaves the file name
        // alone.
        QTest::addRow("%s, letter case", format) << format << QByteArray("dir/CAF\xc3\x89.TXT");
        QTest::addRow("%s, folder in other case", format) << format << QByteArray("DIR/caf\xc3\xa9.txt");
    }
}

// Two entries whose names differ only where Windows does not look: the second is refused
// with its name instead of overwriting the first, and a test of the archive says the same
// without writing.
void TestWindowsPlatform::names_windows_takes_for_one_file()
{
    ONLY_ON_WINDOWS();
    QFETCH(QString, format);
    QFETCH(QByteArray, second);
    const QString archive = path("names.") + format;
    if (format == QLatin1String("zip")) {
        std::vector<test_support::ZipEntry> entries {test_support::file_entry("dir/caf\xc3\xa9.txt", "first"),
                                                     test_support::file_entry(second, "second")};
        for (test_support::ZipEntry& entry : entries)
            entry.flags = 0x800;  // UTF-8 names
        test_support::write_zip(archive, entries);
    } else
        test_support::write_tar(
            archive,
            {test_support::tar_file("dir/caf\xc3\xa9.txt", "first"), test_support::tar_file(second, "second")});
    const QString refusal = QStringLiteral("이름이 다른 항목과 같은 파일로 풀리게 되어 해제하지 않습니다.\n항목: ") +
        QString::fromUtf8(second);
    QCOMPARE(error_text<InvalidInputError>([&] { extract_archive(archive, out()); }), refusal);
    QCOMPARE(read_tree(out()), (Tree {{"dir/", ""}, {QStringLiteral("dir/caf\u00e9.txt"), "first"}}));
    QCOMPARE(error_text<InvalidInputError>([&] { test_archive(archive); }), refusal);
}

void TestWindowsPlatform::korean_folders_round_trip_in_every_format_data()
{
    QTest::addColumn<QString>("format");
    // Short and long spellings of the same format are separate rows, because create_archive is
    // given the string as it stands.
    for (const char* format : {"zip", "tar", "tgz", "tar.gz", "tbz2", "tar.bz2"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

// The archive lies in a Korean folder and has a Korean name: every open on the way (content
// detection, the ZIP and TAR readers, the writers) takes the wide-character path.
void TestWindowsPlatform::korean_folders_round_trip_in_every_format()
{
    ONLY_ON_WINDOWS();
    QFETCH(QString, format);
    const QString source = path(QStringLiteral("원본/사진 모음"));
    test_support::write_file(source + QStringLiteral("/여름/바다.txt"), "sea");
    test_support::write_file(source + QStringLiteral("/목록.txt"), "list");
    const QString written =
        create_archive({source}, path(QStringLiteral("보관함/압축 파일")), format, ProgressCallback());
    QVERIFY(QFileInfo(written).isFile());
    const QString target = path(QStringLiteral("풀린 곳/결과"));
    extract_archive(written, target);
    QCOMPARE(read_tree(target + QStringLiteral("/사진 모음")),
             (Tree {{QStringLiteral("여름/"), ""},
                    {QStringLiteral("여름/바다.txt"), "sea"},
                    {QStringLiteral("목록.txt"), "list"}}));
}

void TestWindowsPlatform::paths_past_260_characters_data()
{
    // The columns come from there too, so a column or format added to that table reaches this test
    // as well.
    korean_folders_round_trip_in_every_format_data();
}

// A folder below name whose path passes 300 characters.
QString TestWindowsPlatform::deep_folder(const QString& name) const
{
    QString deep = path(name);
    // Sixty Korean characters a folder: 180 bytes, within Linux's limit of 255 for wine's files.
    for (int i = 0; i < 5; ++i)
        deep += QLatin1Char('/') + QString(60, QChar(u'가' + i));
    return deep;
}

// A tree whose paths pass 260 characters, created and extracted whole.
void TestWindowsPlatform::paths_past_260_characters()
{
    ONLY_ON_WINDOWS();
    QFETCH(QString, format);
    const QString deep = deep_folder("long");
    QVERIFY(deep.size() > 300);
    test_support::write_file(deep + "/end.txt", "deep");
    const QString written = create_archive({path("long")}, path("deep"), format, ProgressCallback());
    const QString target = path("unpacked");
    extract_archive(written, target);
    const QString relative = QDir(folder()).relativeFilePath(deep) + "/end.txt";
    QCOMPARE(read_tree(target).value(relative, "<missing>"), QByteArray("deep"));
}

// The output folder a failed extraction made goes again, however long its path: the C
// runtime's folder listing cannot tell whether such a folder is empty.
void TestWindowsPlatform::failed_extraction_past_260_characters_leaves_no_folder()
{
    ONLY_ON_WINDOWS();
    test_support::write_file(path("notes.zip"), "just some notes, no archive here\n");
    const QString target = deep_folder("long");
    QVERIFY(!error_text<UnsupportedArchiveError>([&] { extract_archive(path("notes.zip"), target); }).isEmpty());
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QFileInfo(QFileInfo(target).path()).isDir());  // parents made for it stay
}

QTEST_GUILESS_MAIN(TestWindowsPlatform)
#include "test_windows_platform.moc"
