// Hostile archives and prepared output folders that try to get around the refusals: central
// directories that do not match what the reader hands out, and links planted in the output
// folder whose targets do not exist yet.

#include "support/archive_builders.h"
#include "support/temp_folder.h"
#include "extract/extract_internal.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <memory>

using namespace zip_service;
using test_support::error_text;
using test_support::file_entry;
using test_support::read_tree;
using test_support::ZipEntry;

using Tree = QMap<QString, QByteArray>;

namespace {

void put_le16(QByteArray& bytes, qsizetype at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

std::uint32_t le32_at(const QByteArray& bytes, qsizetype at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Offsets of the central-directory records, in directory order.
QList<qsizetype> central_records(const QByteArray& bytes)
{
    QList<qsizetype> found;
    for (qsizetype at = 0; (at = bytes.indexOf(QByteArray("PK\x01\x02", 4), at)) >= 0; at += 4)
        found << at;
    return found;
}

}  // namespace

class TestExtractHostile : public test_support::TempFolderTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void zip_link_bits_read_from_an_odd_directory_data();
    void zip_link_bits_read_from_an_odd_directory();
    void dangling_link_planted_in_output_data();
    void dangling_link_planted_in_output();
    void link_in_output_is_followed_while_inside_data();
    void link_in_output_is_followed_while_inside();
    void entry_named_like_the_archive_in_its_own_folder_data();
    void entry_named_like_the_archive_in_its_own_folder();
    void central_directory_is_the_one_source_data();
    void central_directory_is_the_one_source();
};

void TestExtractHostile::initTestCase()
{
    ensure_utf8_locale();
}

void TestExtractHostile::init()
{
    make_temp_folder();
}

void TestExtractHostile::zip_link_bits_read_from_an_odd_directory_data()
{
    QTest::addColumn<QString>("oddity");
    // Records that share a local header are refused before anything is written.
    QTest::newRow("two records share a local header") << "shared";
    // A count in the end record that disagrees with the records is a damaged directory.
    QTest::newRow("end record counts one too few") << "fewer";
    QTest::newRow("end record counts one too many") << "more";
}

// Link bits from a DOS host are seen only in the central directory; an archive whose directory
// does not line up at first sight with the reader's entries must not slip a link past as a file.
void TestExtractHostile::zip_link_bits_read_from_an_odd_directory()
{
    QFETCH(QString, oddity);
    ZipEntry link = test_support::symlink_entry("dos", "../../outside");
    link.version_made_by = 20;
    test_support::write_zip(path("odd.zip"), {file_entry("first.txt", "one"), link, file_entry("third.txt", "three")});

    QFile file(path("odd.zip"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QList<qsizetype> records = central_records(bytes);
    QCOMPARE(records.size(), 3);
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    QVERIFY(end > 0);
    if (oddity == QLatin1String("shared")) {
        // The third record points at the link's local header.
        const std::uint32_t link_offset = le32_at(bytes, records[1] + 42);
        bytes.replace(records[2] + 42, 4, bytes.mid(records[1] + 42, 4));
        QCOMPARE(le32_at(bytes, records[2] + 42), link_offset);
    } else {
        const std::uint16_t count = oddity == QLatin1String("fewer") ? 2 : 4;
        put_le16(bytes, end + 8, count);
        put_le16(bytes, end + 10, count);
    }
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    const QString message = error_text<Error>([&] { extract_archive(path("odd.zip"), out()); });
    QVERIFY2(message.startsWith(oddity == QLatin1String("shared")
                                    ? QStringLiteral("ZIP 항목의 데이터가 다른 항목이나 중앙 디렉터리와 겹칩니다.")
                                    : QStringLiteral("ZIP 파일의 중앙 디렉터리가 손상되어 읽을 수 없습니다:")),
             qPrintable(message));
    QCOMPARE(read_tree(out()), Tree {});
}

void TestExtractHostile::dangling_link_planted_in_output_data()
{
    QTest::addColumn<QByteArray>("target");  // of the link "planted"; "@" stands for the outside folder
    QTest::addColumn<QByteArray>("member");
    QTest::newRow("file name onto a missing outside file") << QByteArray("@/new.txt") << QByteArray("planted");
    QTest::newRow("folder name onto a missing outside folder")
        << QByteArray("@/missing") << QByteArray("planted/x.txt");
    QTest::newRow("relative target") << QByteArray("../outside/new.txt") << QByteArray("planted");
    QTest::newRow("through a second dangling link") << QByteArray("second") << QByteArray("planted");
}

// A link that another program left in an existing output folder, whose target does not exist
// (yet), still leads outside: it is refused as such, for ZIP and TAR alike, and nothing appears
// where it points.
void TestExtractHostile::dangling_link_planted_in_output()
{
#ifdef _WIN32
    QSKIP(
        "symbolic links need a privilege on Windows (and mingw's std::filesystem cannot make them); checked on Linux");
#else
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, member);
    const QString outside = path(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(out()));
    target.replace("@", QFile::encodeName(outside));
    QCOMPARE(::symlink(target.constData(), QFile::encodeName(out() + QStringLiteral("/planted")).constData()), 0);
    QCOMPARE(::symlink(QFile::encodeName(outside + QStringLiteral("/chained.txt")).constData(),
                       QFile::encodeName(out() + QStringLiteral("/second")).constData()),
             0);
    const QString message =
        QStringLiteral("압축 해제 폴더 밖을 가리키는 경로가 포함되어 있습니다:\n") + QString::fromUtf8(member);

    test_support::write_zip(path("a.zip"), {file_entry("first.txt", "one"), file_entry(member, "payload")});
    QCOMPARE(error_text<InvalidInputError>([&] { extract_archive(path("a.zip"), out()); }), message);
    test_support::write_tar(path("a.tar"),
                            {test_support::tar_file("first.txt", "one"), test_support::tar_file(member, "payload")});
    QCOMPARE(error_text<InvalidInputError>([&] { extract_archive(path("a.tar"), out()); }), message);
    QCOMPARE(_safe_destination(out(), QStringLiteral("first.txt")),
             normalize_path(out()) + QStringLiteral("/first.txt"));
    QCOMPARE(error_text<InvalidInputError>([&] { _safe_destination(out(), QString::fromUtf8(member)); }), message);

    QVERIFY(QDir(outside).isEmpty());
    QCOMPARE(read_tree(out()), (Tree {{"first.txt", "one"}, {"planted", "<link>"}, {"second", "<link>"}}));
#endif
}

void TestExtractHostile::link_in_output_is_followed_while_inside_data()
{
    QTest::addColumn<QByteArray>("target");  // of the link "l" in the output folder; "@" stands for that folder
    QTest::addColumn<QString>("lands");  // where l/x.txt is written; empty: refused as outside
    QTest::newRow("relative, to a folder inside") << QByteArray("real") << "real/x.txt";
    QTest::newRow("absolute, to a folder inside") << QByteArray("@/real") << "real/x.txt";
    QTest::newRow("through a second link") << QByteArray("hop") << "real/x.txt";
    QTest::newRow("down and back up inside") << QByteArray("real/../real") << "real/x.txt";
    QTest::newRow("to a missing folder inside") << QByteArray("missing") << "missing/x.txt";
    QTest::newRow("to the parent") << QByteArray("..") << "";
    QTest::newRow("out and back in") << QByteArray("../out/real") << "";
    QTest::newRow("absolute, climbing out") << QByteArray("@/../elsewhere") << "";
}

// Links already in the output folder are followed as far as they stay inside it: l/x.txt is
// written into the folder l leads to, and only a way that leaves the folder is refused.
void TestExtractHostile::link_in_output_is_followed_while_inside()
{
#ifdef _WIN32
    QSKIP(
        "symbolic links need a privilege on Windows (and mingw's std::filesystem cannot make them); checked on Linux");
#else
    QFETCH(QByteArray, target);
    QFETCH(QString, lands);
    const QString base = normalize_path(out());
    target.replace("@", QFile::encodeName(base));
    const QString message = QStringLiteral("압축 해제 폴더 밖을 가리키는 경로가 포함되어 있습니다:\nl/x.txt");
    for (const QString& archive : {QStringLiteral("a.zip"), QStringLiteral("a.tar")}) {
        QDir(base).removeRecursively();
        QVERIFY(QDir().mkpath(base + QStringLiteral("/real")));
        QCOMPARE(::symlink(target.constData(), QFile::encodeName(base + QStringLiteral("/l")).constData()), 0);
        QCOMPARE(::symlink("real", QFile::encodeName(base + QStringLiteral("/hop")).constData()), 0);
        if (archive.endsWith(QLatin1String(".zip")))
            test_support::write_zip(path(archive), {file_entry("l/x.txt", "payload")});
        else
            test_support::write_tar(path(archive), {test_support::tar_file("l/x.txt", "payload")});
        const QString refusal = error_text<Error>([&] { extract_archive(path(archive), base); });
        if (lands.isEmpty()) {
            QCOMPARE(refusal, message);
            QVERIFY(!QFileInfo::exists(path(QStringLiteral("elsewhere"))));
            QVERIFY(!QFileInfo::exists(path(QStringLiteral("x.txt"))));
        } else {
            QCOMPARE(refusal, QString());
            QCOMPARE(test_support::read_file(base + QLatin1Char('/') + lands), QByteArray("payload"));
        }
    }
#endif
}

void TestExtractHostile::entry_named_like_the_archive_in_its_own_folder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("zip") << QStringLiteral("self.zip");
    QTest::newRow("tar") << QStringLiteral("self.tar");
}

// Extracting into the folder that holds the archive (mzip extract a.zip .) must not empty
// the archive when one of its entries bears the archive's own name.
void TestExtractHostile::entry_named_like_the_archive_in_its_own_folder()
{
    QFETCH(QString, name);
    const QString archive = path(name);
    if (name.endsWith(QLatin1String(".zip")))
        test_support::write_zip(archive, {file_entry("first.txt", "one"), file_entry(name.toUtf8(), "payload")});
    else
        test_support::write_tar(
            archive, {test_support::tar_file("first.txt", "one"), test_support::tar_file(name.toUtf8(), "payload")});
    const QByteArray before = test_support::read_file(archive);
    QCOMPARE(error_text<InvalidInputError>([&] { extract_archive(archive, folder()); }),
             QStringLiteral("압축 파일 자신을 덮어쓰는 항목은 해제하지 않습니다:\n") + normalize_path(archive));
    QCOMPARE(test_support::read_file(archive), before);
    QCOMPARE(test_support::read_file(path("first.txt")), QByteArray("one"));

    // Into a folder of its own, the same archive extracts completely.
    extract_archive(archive, out());
    QCOMPARE(test_support::read_file(out() + QLatin1Char('/') + name), QByteArray("payload"));
}

QTEST_GUILESS_MAIN(TestExtractHostile)
void TestExtractHostile::central_directory_is_the_one_source_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("refusal");  // empty: extracted; "*": any error
    QTest::addColumn<Tree>("tree");  // what is on disk afterwards
    const Tree good {{"goodname", "content"}};
    QTest::newRow("intact") << ""
                            << "" << good;
    QTest::newRow("directory zeroed") << "zero directory"
                                      << "*" << Tree {};
    QTest::newRow("end record points at junk") << "junk offset"
                                               << "*" << Tree {};
    QTest::newRow("central name over a good local name")
        << "central name" << QStringLiteral("안전하지 않은 압축 경로입니다:\n../x.txt") << Tree {};
    QTest::newRow("comment longer than 16 KiB") << "long comment"
                                                << "" << good;
    // The name is written with its own bytes; on Windows, whose names are UTF-16 text, the
    // byte becomes U+FFFD.
    QTest::newRow("flagged UTF-8 name with a bad byte")
        << "bad utf-8"
        << ""
        << Tree {{test_support::kWindows ? QStringLiteral("good\uFFFDame")
                                         : decode_path(QByteArray("good\xff"
                                                                  "ame")),
                  "content"}};
}

// Order, names, flags and sizes come from the central directory; a directory that cannot be
// read is an error, never an empty success.
void TestExtractHostile::central_directory_is_the_one_source()
{
    QFETCH(QString, damage);
    QFETCH(QString, refusal);
    QFETCH(Tree, tree);
    ZipEntry entry = file_entry("goodname", "content");
    if (damage == "bad utf-8") {
        entry.name = QByteArray("good\xff") + "ame";
        entry.flags = 0x800;
    }
    const QByteArray comment = damage == "long comment" ? QByteArray(40000, 'c') : QByteArray();
    const QString archive = path("a.zip");
    test_support::write_zip(archive, {entry}, {}, comment.isEmpty() ? nullptr : comment.constData());
    QByteArray bytes = test_support::read_file(archive);
    const qsizetype directory = central_records(bytes).first();
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (damage == "zero directory")
        bytes.replace(directory, end - directory, QByteArray(end - directory, '\0'));
    else if (damage == "junk offset")
        put_le16(bytes, end + 16, 10);  // into the first entry's data
    else if (damage == "central name")
        bytes.replace(directory + 46, 8, "../x.txt");
    test_support::write_file(archive, bytes);

    const QString message = error_text<Error>([&] { extract_archive(archive, out()); });
    if (refusal.isEmpty())
        QCOMPARE(message, QString());
    else if (refusal == "*")
        QVERIFY2(!message.isEmpty(), "a damaged directory was reported as success");
    else
        QCOMPARE(message, refusal);
    QCOMPARE(read_tree(out()), tree);
}

#include "test_extract_hostile.moc"
