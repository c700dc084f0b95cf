// Extraction of the ZIP family and the job around it: recognition by content, refusals,
// what stays on disk after a failure, names, and progress.

#include "support/archive_builders.h"
#include "support/temp_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#ifdef __linux__
#include <sys/fsuid.h>
#endif

using namespace zip_service;
using test_support::error_text;
using test_support::file_entry;
using test_support::read_tree;
using test_support::ZipEntry;

using Tree = QMap<QString, QByteArray>;
// Lets a ZipEntry sit in a QVariant, which is how QtTest stores the cells of a data table. Without
// it the addColumn<ZipEntry> calls below do not compile. Tree needs no such line, as Qt handles a
// QMap of known types itself.
Q_DECLARE_METATYPE(test_support::ZipEntry)

class TestExtractZip : public test_support::TempFolderTest {
    Q_OBJECT

private slots:
    // QtTest finds these slots by name and calls initTestCase() once, before the first test.
    void initTestCase();
    void init();

    void recognised_by_content_not_name();
    void text_named_zip_is_unsupported_and_folder_removed();
    void missing_archive_creates_nothing();
    // A slot ending in _data fills the table for the slot of the same name without the suffix,
    // which then runs once per row.
    void zip_cut_short_is_damaged_data();
    void zip_cut_short_is_damaged();
    void unreadable_archive_fails_as_the_file_system_says();

    void refused_second_entry_keeps_first_data();
    void refused_second_entry_keeps_first();
    void symlink_entry_first_removes_folder();
    void undecodable_entry_data();
    void undecodable_entry();
    void crc_mismatch_fails_with_reader_error();
    void failure_amid_many_entries_data();
    void failure_amid_many_entries();
    void existing_link_in_output_is_not_followed();

    void names_data();
    void names();
    void mode_and_time_not_restored();
    void later_entry_replaces_earlier_content();
    void entry_naming_the_folder_itself();

    void progress_reports_each_entry_then_100();
    void empty_archive_reports_only_100_and_keeps_folder();
};

void TestExtractZip::initTestCase()
{
    ensure_utf8_locale();
}

// QtTest calls this before each test function and again before each row of a table, so rows can
// share fixed names such as bad.zip and out().
void TestExtractZip::init()
{
    make_temp_folder();
}

void TestExtractZip::recognised_by_content_not_name()
{
    // ZIP behind a prefix (a self-extractor stub) and with a comment, named .jar.
    test_support::write_zip(path("app.jar"), {file_entry("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n")},
                            QByteArray(3000, 'S'), "archive comment");
    extract_archive(path("app.jar"), out());
    // The archive holds only the file, yet the tree also lists "META-INF/", the folder made for
    // it. In these trees a folder ends in a slash and has an empty value.
    QCOMPARE(read_tree(out()), (Tree {{"META-INF/", {}}, {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}}));

    // A gzipped TAR named photos.zip is a TAR archive.
    test_support::write_tar(path("photos.zip"), {test_support::tar_file("p.jpg", "jpeg")},
                            ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP);
    extract_archive(path("photos.zip"), path("photos"));
    QCOMPARE(read_tree(path("photos")), (Tree {{"p.jpg", "jpeg"}}));
}

void TestExtractZip::text_named_zip_is_unsupported_and_folder_removed()
{
    test_support::write_file(path("notes.zip"), "just some notes, no archive here\n");
    // None of the three levels exists beforehand, so the test can tell the output folder, which is
    // removed again, from the parents made on the way to it.
    const QString nested = path("new/parent/out");
    QCOMPARE(error_text<UnsupportedArchiveError>([&] { extract_archive(path("notes.zip"), nested); }),
             QStringLiteral("현재 버전에서 해제할 수 없는 압축 형식입니다.\n\n지원 형식:\n"
                            "ZIP, JAR, TAR, TGZ, TAR.GZ, TBZ, TBZ2, TAR.BZ2\n\n"
                            "ALZ, EGG, LZH는 별도 해제 엔진이 필요합니다."));
    QVERIFY(!QFileInfo::exists(nested));
    QVERIFY(QFileInfo(path("new/parent")).isDir());  // parents made for it stay
}

void TestExtractZip::missing_archive_creates_nothing()
{
    QCOMPARE(error_text<NotFoundError>([&] { extract_archive(path("absent.zip"), out()); }),
             QStringLiteral("압축 파일을 찾을 수 없습니다:\n") + QDir::toNativeSeparators(path("absent.zip")));
    // A folder bearing the archive's name must raise the same error type as an absent path. Both
    // attempts aim at out(), so the single check at the end covers the two of them.
    QVERIFY(QDir().mkpath(path("folder.zip")));
    QVERIFY(!error_text<NotFoundError>([&] { extract_archive(path("folder.zip"), out()); }).isEmpty());
    QVERIFY(!QFileInfo::exists(out()));
}

void TestExtractZip::zip_cut_short_is_damaged_data()
{
    // A local header is 30 bytes plus the name, so with "a.bin" the data starts at 35 when there
    // is no extra field, and 40 falls just inside it. An end record without a comment is 22 bytes
    // long, hence -22.
    QTest::addColumn<int>("kept");  // bytes of the archive that arrived; negative: all but that many
    QTest::newRow("cut in the first entry's data") << 40;
    QTest::newRow("cut in the second entry") << 2100;
    QTest::newRow("end record missing") << -22;
}

// A file that begins as a ZIP archive but lacks its end record is a damaged ZIP archive,
// not another format.
void TestExtractZip::zip_cut_short_is_damaged()
{
    QFETCH(int, kept);
    // The cut positions count on data that keeps its size: were the 2000 bytes to shrink, offset
    // 2100 could lie beyond the second entry or the whole file.
    QByteArray mixed;  // does not compress
    for (std::uint32_t i = 0, state = 1; i < 2000; ++i) {
        // The multiplication wraps at 32 bits, which is well defined for unsigned values, and the
        // fixed seed gives the same bytes on every run. The top byte is taken because the low bits
        // of such a generator repeat quickly. The first state is 1015568748, giving byte 60.
        state = state * 1664525u + 1013904223u;
        mixed.append(static_cast<char>(state >> 24));
    }
    test_support::write_zip(path("full.zip"), {file_entry("a.bin", mixed), file_entry("b.bin", mixed)});
    const QByteArray full = test_support::read_file(path("full.zip"));
    // A negative count is added to the full size, so -22 keeps everything but the last 22 bytes.
    test_support::write_file(path("cut.zip"), full.left(kept >= 0 ? kept : full.size() + kept));
    const QString expected =
        QStringLiteral("손상되었거나 끝까지 받지 못한 ZIP 파일입니다:\n") + QDir::toNativeSeparators(path("cut.zip"));
    QCOMPARE(error_text<ArchiveLibraryError>([&] { extract_archive(path("cut.zip"), out()); }), expected);
    QVERIFY(!QFileInfo::exists(out()));
    // Testing the archive must give the very text that extraction gives. Only the common base
    // Error is asked for here, so the concrete type is not pinned.
    QCOMPARE(error_text<Error>([&] { test_archive(path("cut.zip")); }), expected);
}

void TestExtractZip::unreadable_archive_fails_as_the_file_system_says()
{
    SKIP_ON_WINDOWS("a file's permission bits do not keep its owner from reading it on Windows");
    test_support::write_zip(path("closed.zip"), {file_entry("a.txt", "a")});
    QCOMPARE(::chmod(QFile::encodeName(path("closed.zip")).constData(), 0), 0);
    QString message;
    // Kept as a lambda so that the same call can run under either user, while the message outlives
    // it and is checked once the user is restored.
    const auto extract = [&] {
        message = error_text<FileSystemError>([&] { extract_archive(path("closed.zip"), out()); });
    };
    // Permission bits do not stop the superuser, so mode 0 alone would not make the read fail. The
    // temporary folder is opened to everyone first, so that the other user can reach closed.zip
    // and the refusal comes from the archive's own mode.
    if (test_support::is_superuser()) {
#ifdef __linux__
        // The superuser reads every file; as another file-system user (this thread only) it cannot.
        QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0777), 0);
        ::setfsuid(65534);
        // The user must be switched back on both ways out, or the rest of the run would go on as
        // the other one. Keep QtTest's checking macros out of this stretch: a failing one returns
        // from the function and would skip the switch back.
        try {
            extract();
        } catch (...) {
            ::setfsuid(0);
            throw;
        }
        ::setfsuid(0);
#else
        QSKIP("the superuser reads every file");
#endif
    } else {
        extract();
    }
    // The reason at the start depends on the system, so only the last line, the archive's path, is
    // compared.
    QVERIFY2(message.endsWith(QLatin1Char('\n') + QDir::toNativeSeparators(path("closed.zip"))), qPrintable(message));
    // This phrase belongs to the unsupported-format message. Finding it would mean that a file
    // which could not be read was taken for one of an unknown format.
    QVERIFY2(!message.contains(QStringLiteral("지원 형식")), qPrintable(message));
    QVERIFY(!QFileInfo::exists(out()));
}

void TestExtractZip::refused_second_entry_keeps_first_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("message");
    const QString unsafe = QStringLiteral("안전하지 않은 압축 경로입니다:\n");
    QTest::newRow("parent") << QByteArray("../evil.txt") << unsafe + "../evil.txt";
    QTest::newRow("drive") << QByteArray("C:/x.txt") << unsafe + "C:/x.txt";
    QTest::newRow("drive relative") << QByteArray("c:x.txt") << unsafe + "c:x.txt";
    QTest::newRow("absolute") << QByteArray("/etc/x") << unsafe + "/etc/x";
    QTest::newRow("network path, shown with slashes")
        << QByteArray("\\\\server\\share\\x") << unsafe + "//server/share/x";
    QTest::newRow("parent inside") << QByteArray("a/../b") << unsafe + "a/../b";
    // The empty name is a marker, not an entry name: the test swaps in a symbolic link entry for
    // it. "dos" in the next row works the same way.
    QTest::newRow("link") << QByteArray()
                          << QStringLiteral(
                                 "보안을 위해 심볼릭 링크가 포함된 압축 파일은 해제하지 않습니다.\n항목: link");
    QTest::newRow("link from a DOS host")
        << QByteArray("dos")
        << QStringLiteral("보안을 위해 심볼릭 링크가 포함된 압축 파일은 해제하지 않습니다.\n항목: dos");
}

void TestExtractZip::refused_second_entry_keeps_first()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, message);
    ZipEntry offending = file_entry(name, "payload");
    if (name.isEmpty())
        offending = test_support::symlink_entry("link", "/etc/passwd");
    if (name == "dos") {
        offending = test_support::symlink_entry("dos", "../../outside");
        offending.version_made_by = 20;  // MS-DOS host: the reader itself would call it a file
    }
    // The offending entry sits between two good ones, so the result shows both that earlier work
    // is kept and that nothing after the refusal is extracted.
    test_support::write_zip(path("bad.zip"),
                            {file_entry("first.txt", "one"), offending, file_entry("third.txt", "three")});
    QCOMPARE(error_text<InvalidInputError>([&] { extract_archive(path("bad.zip"), out()); }), message);
    QCOMPARE(read_tree(out()), (Tree {{"first.txt", "one"}}));
    // The test reads and judges as extraction does, and writes nothing.
    QCOMPARE(error_text<Error>([&] { test_archive(path("bad.zip")); }), message);

    // Comparing the whole temporary folder, not just out(), catches an entry that escaped:
    // "../evil.txt" would appear beside bad.zip. It also shows that test_archive left no files
    // here.
    QCOMPARE(read_tree(folder()),
             (Tree {{"bad.zip", test_support::read_file(path("bad.zip"))}, {"out/", {}}, {"out/first.txt", "one"}}));

    // Without the offending entry the same archive extracts.
    test_support::write_zip(path("good.zip"), {file_entry("first.txt", "one"), file_entry("third.txt", "three")});
    extract_archive(path("good.zip"), path("good"));
    QCOMPARE(read_tree(path("good")), (Tree {{"first.txt", "one"}, {"third.txt", "three"}}));
}

void TestExtractZip::symlink_entry_first_removes_folder()
{
    // The link is refused before even its parent "docs/" is made. As nothing was written by then,
    // the output folder goes away too, unlike in the test above, where first.txt keeps it.
    test_support::write_zip(path("link.zip"),
                            {test_support::symlink_entry("docs/link", "/etc"), file_entry("docs/a.txt", "a")});
    QCOMPARE(error_text<InvalidInputError>([&] { extract_archive(path("link.zip"), out()); }),
             QStringLiteral("보안을 위해 심볼릭 링크가 포함된 압축 파일은 해제하지 않습니다.\n항목: docs/link"));
    QVERIFY(!QFileInfo::exists(out()));
}

void TestExtractZip::undecodable_entry_data()
{
    QTest::addColumn<ZipEntry>("entry");
    ZipEntry encrypted = file_entry("secret/deep/s.txt", "classified");
    encrypted.password = "password";
    QTest::newRow("encrypted") << encrypted;
    // The bytes are stored as they are (method 0), and patched_method carries the number of a
    // method that is to be refused: 9 is Deflate64 in the ZIP format, and 6 below is imploding.
    // The copy for implode inherits the stored data.
    ZipEntry deflate64 = file_entry("secret/deep/s.txt", QByteArray(40, 'x'));
    deflate64.method = 0;
    deflate64.patched_method = 9;
    QTest::newRow("deflate64") << deflate64;
    ZipEntry implode = deflate64;
    implode.patched_method = 6;
    QTest::newRow("implode") << implode;
    ZipEntry patched = file_entry("secret/deep/s.txt", "patch");
    // Bit 5 of the general purpose flags marks compressed patched data in the ZIP format.
    patched.flags = 0x20;
    QTest::newRow("patched data") << patched;
}

void TestExtractZip::undecodable_entry()
{
    QFETCH(ZipEntry, entry);
    test_support::write_zip(path("enc.zip"),
                            {file_entry("plain.txt", "visible"), entry, file_entry("after.txt", "after")});
    // Each row expects this one message about a password, including the three rows whose entry is
    // not encrypted. Changing the text for one of these cases means splitting the table.
    QCOMPARE(error_text<InvalidInputError>([&] { extract_archive(path("enc.zip"), out()); }),
             QStringLiteral("암호가 설정된 ZIP/JAR 파일은 아직 지원하지 않습니다."));
    // The test reads and judges as extraction does, and writes nothing.
    QCOMPARE(error_text<Error>([&] { test_archive(path("enc.zip")); }),
             QStringLiteral("암호가 설정된 ZIP/JAR 파일은 아직 지원하지 않습니다."));

    // The plain entry and the refused entry's parent folders stay; the entry itself is not created.
    QCOMPARE(read_tree(out()), (Tree {{"plain.txt", "visible"}, {"secret/", {}}, {"secret/deep/", {}}}));
}

void TestExtractZip::crc_mismatch_fails_with_reader_error()
{
    // The declared size, 12, is the true length of "hello, world", so the checksum is the only
    // thing wrong and the failure can come from nothing else.
    ZipEntry broken = file_entry("broken.txt", "hello, world");
    broken.method = 0;
    broken.raw = true;
    broken.raw_size = 12;
    broken.raw_crc = 0x12345678;
    test_support::write_zip(path("crc.zip"), {file_entry("ok.txt", "fine"), broken});
    // The wording is matched loosely, by "CRC" in either case, but the last line must name the
    // entry. The full text is then used to check that test_archive says the same.
    const QString message = error_text<ArchiveLibraryError>([&] { extract_archive(path("crc.zip"), out()); });
    QVERIFY2(message.contains(QLatin1String("CRC"), Qt::CaseInsensitive), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral("\n항목: broken.txt")), qPrintable(message));
    // The test reads and judges as extraction does, and writes nothing.
    QCOMPARE(error_text<Error>([&] { test_archive(path("crc.zip")); }), message);

    // The written part stays on disk.
    QCOMPARE(read_tree(out()), (Tree {{"ok.txt", "fine"}, {"broken.txt", "hello, world"}}));
}

void TestExtractZip::failure_amid_many_entries_data()
{
    QTest::addColumn<ZipEntry>("failing");
    QTest::addColumn<Tree>("left");  // what the failing entry leaves on disk
    QTest::addColumn<QString>("error");
    // Builds a stored entry whose size is right and whose checksum is not, so that reading gets
    // through all the data before it fails.
    const auto bad_crc = [](const QByteArray& data) {
        ZipEntry entry = file_entry("broken.bin", data);
        entry.method = 0;
        entry.raw = true;
        entry.raw_size = static_cast<std::uint64_t>(data.size());
        entry.raw_crc = 0x12345678;
        return entry;
    };
    // A failure in an entry's data names the entry, whichever way it was decoded.
    QTest::newRow("crc mismatch, decoded whole")
        << bad_crc("small and wrong") << Tree {{"broken.bin", "small and wrong"}}
        << "CRC가 맞지 않습니다.\n항목: broken.bin";
    // 3 << 20 is 3145728 bytes, three times the 1 MiB around which the test below picks its sizes.
    // The full content is expected on disk, as the mismatch shows only after the last byte.
    const QByteArray large(3 << 20, 'L');
    QTest::newRow("crc mismatch, streamed")
        << bad_crc(large) << Tree {{"broken.bin", large}} << "CRC가 맞지 않습니다.\n항목: broken.bin";
    ZipEntry encrypted = file_entry("secret/s.txt", "classified");
    encrypted.password = "password";
    // The leftovers differ by kind of failure: an encrypted entry leaves its parent folder behind,
    // while a link or an unsafe name leaves nothing, not even "docs/".
    QTest::newRow("encrypted") << encrypted << Tree {{"secret/", {}}} << "암호";
    QTest::newRow("link") << test_support::symlink_entry("docs/link", "/etc") << Tree {} << "링크";
    QTest::newRow("unsafe name") << file_entry("../escape.txt", "x") << Tree {} << "안전하지 않은";
}

// Entries are decoded several at a time but must reach the disk one after another: a
// failure leaves every entry before it complete and nothing after it, however many were
// in flight.
void TestExtractZip::failure_amid_many_entries()
{
    QFETCH(ZipEntry, failing);
    QFETCH(Tree, left);
    QFETCH(QString, error);
    std::vector<ZipEntry> entries;
    // Starts from what the failing entry itself leaves and gains the 40 entries before it. Nothing
    // under "after/" is ever added, so even an empty folder of that name fails the comparison.
    Tree expected = left;
    for (int i = 0; i < 40; ++i) {
        const QByteArray name = QByteArray("before/") + QByteArray::number(i) + ".txt";
        // Sizes on both sides of the limit for decoding whole; small ones last, so that
        // several are still in flight when the failing entry is reached.
        const QByteArray data = i % 10 == 5 ? QByteArray((1 << 20) + i, char('a' + i % 26)) : QByteArray::number(i);
        entries.push_back(file_entry(name, data));
        expected.insert(QString::fromLatin1(name), data);
    }
    expected.insert("before/", {});
    entries.push_back(failing);
    for (int i = 0; i < 40; ++i)
        entries.push_back(file_entry(QByteArray("after/") + QByteArray::number(i) + ".txt", "too late"));
    test_support::write_zip(path("many.zip"), entries);
    // The rows fail with different error types, so the base type is caught and only a fragment of
    // the message is compared.
    const QString message = error_text<Error>([&] { extract_archive(path("many.zip"), out()); });
    QVERIFY2(message.contains(error), qPrintable(message));
    QCOMPARE(read_tree(out()), expected);
}

void TestExtractZip::existing_link_in_output_is_not_followed()
{
#ifdef _WIN32
    QSKIP(
        "symbolic links need a privilege on Windows (and mingw's std::filesystem cannot make them); checked on Linux");
#else
    // A prepared output folder holds links: one to a folder inside it, which the destination
    // rule resolves (the entry lands in the real folder), and a dangling one, which is refused
    // rather than written through.
    QVERIFY(QDir().mkpath(out() + QStringLiteral("/real")));
    // Both link targets are relative and so resolve from out(). real/target.txt is never created,
    // which is what makes the second link dangle.
    QCOMPARE(::symlink("real", QFile::encodeName(out() + QStringLiteral("/via")).constData()), 0);
    QCOMPARE(::symlink("real/target.txt", QFile::encodeName(out() + QStringLiteral("/file-link")).constData()), 0);
    test_support::write_zip(path("a.zip"), {file_entry("via/x.txt", "x")});
    extract_archive(path("a.zip"), out());
    QCOMPARE(test_support::read_file(out() + QStringLiteral("/real/x.txt")), QByteArray("x"));
    test_support::write_zip(path("b.zip"), {file_entry("file-link", "x")});
    QVERIFY(!error_text<FileSystemError>([&] { extract_archive(path("b.zip"), out()); }).isEmpty());
    // Writing through the dangling link would have created its target, so the missing file shows
    // that the refusal came before any write.
    QVERIFY(!QFileInfo::exists(out() + QStringLiteral("/real/target.txt")));
#endif
}

void TestExtractZip::names_data()
{
    QTest::addColumn<ZipEntry>("entry");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dot components") << file_entry("./a/./b.txt", "d") << "a/b.txt";
    // Only a component of exactly two dots means the parent folder; a longer name that merely
    // begins with dots is an ordinary one.
    QTest::newRow("three dots") << file_entry("...x", "d") << "...x";
    QTest::newRow("backslashes") << file_entry("win\\dir\\f.txt", "d") << "win/dir/f.txt";
    // Without the UTF-8 flag names are code page 437, even bytes that happen to be valid UTF-8.
    QTest::newRow("cp437 accent") << file_entry("caf\x82.txt", "d") << QStringLiteral("café.txt");
    QTest::newRow("cp949 read as cp437") << file_entry("\xB0\xA1.txt", "d") << QStringLiteral("░í.txt");
    QTest::newRow("utf-8 bytes unflagged") << file_entry("\xC3\xA9.txt", "d") << QStringLiteral("├⌐.txt");
    ZipEntry korean = file_entry(QStringLiteral("자료/보고서 1.txt").toUtf8(), "d");
    // Bit 11 of the general purpose flags declares the name to be UTF-8.
    korean.flags = 0x800;
    QTest::newRow("korean utf-8") << korean << QStringLiteral("자료/보고서 1.txt");
    // The length is passed because the constructor would otherwise stop at the NUL: 7 bytes of
    // name, the NUL and 11 bytes after it make 19. Were the tail read as part of the name, its
    // ".." components would get the entry refused.
    QTest::newRow("name ends at NUL") << file_entry(QByteArray("cut.txt\0/../../evil", 19), "d") << "cut.txt";
    // An Info-ZIP Unicode Path field names the entry while its CRC matches the stored name.
    const QByteArray cp949 = "\xC0\xDA\xB7\xE1.txt";  // "자료.txt"
    // Lays out the field as the format has it, low byte first: identifier 0x7075, size, version 1,
    // checksum of the stored name, UTF-8 name. The 5 counts the version byte and the four checksum
    // bytes. "자료.txt" is 10 bytes in UTF-8, so the size is 15, written as 0F 00.
    const auto unicode_path_field = [&](std::uint32_t crc) {
        QByteArray field("\x75\x70", 2);
        const QByteArray utf8 = QStringLiteral("자료.txt").toUtf8();
        const auto size = static_cast<std::uint16_t>(5 + utf8.size());
        field.append(char(size & 0xFF)).append(char(size >> 8)).append(char(1));
        for (int shift = 0; shift < 32; shift += 8)
            field.append(char((crc >> shift) & 0xFF));
        return field + utf8;
    };
    // The checksum covers the name's bytes as stored in the entry, here CP949, not the UTF-8 form
    // inside the field.
    const auto name_crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(cp949.constData()), static_cast<uInt>(cp949.size())));
    ZipEntry unicode = file_entry(cp949, "d");
    // A 9-byte timestamp field comes first: identifier, size 5, then five bytes of content. The
    // reader has to step over it by its size to find the name field.
    unicode.extra = QByteArray("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9) + unicode_path_field(name_crc);
    QTest::newRow("unicode path field after another") << unicode << QStringLiteral("자료.txt");
    // Flipping one bit makes the field belong to some other name, so it is ignored and the stored
    // bytes are read as code page 437. The row above already holds its own copy of the entry.
    unicode.extra = unicode_path_field(name_crc ^ 1);
    QTest::newRow("unicode path field of another name") << unicode << QStringLiteral("└┌╖ß.txt");
}

void TestExtractZip::names()
{
    QFETCH(ZipEntry, entry);
    QFETCH(QString, expected);
    test_support::write_zip(path("names.zip"), {entry});
    extract_archive(path("names.zip"), out());
    // The fallback value sets a missing name apart from one that is present but empty, and shows
    // up in the failure output.
    QCOMPARE(read_tree(out()).value(expected, "<missing>"), QByteArray("d"));
}

void TestExtractZip::mode_and_time_not_restored()
{
    ZipEntry script = file_entry("bin/run.sh", "#!/bin/sh\n");
    // Unix hosts keep the mode in the upper 16 bits of the attributes: here a regular file with
    // 0755, below a folder with 0500. The 0x10 in the low part is the DOS folder bit.
    script.external_attributes = 0100755u << 16;
    ZipEntry folder = test_support::dir_entry("locked/");
    folder.external_attributes = (040500u << 16) | 0x10;
    test_support::write_zip(path("modes.zip"), {script, folder});
    // Five seconds of slack allow for file times that are coarser than the clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
    {
        // A fixed mask makes the result independent of the caller's environment: 0666 without 022
        // is 0644 for the file, and 0777 without 022 is 0755 for the folder. Neither equals the
        // mode stored in the archive.
        const test_support::UmaskScope mask(022);
        extract_archive(path("modes.zip"), out());
    }
    struct stat status { };
    QCOMPARE(::stat(QFile::encodeName(out() + "/bin/run.sh").constData(), &status), 0);
    QCOMPARE(unsigned(status.st_mode & 07777), test_support::reported_mode(0644));
    QVERIFY(QFileInfo(out() + "/bin/run.sh").lastModified() >= before);
    QCOMPARE(::stat(QFile::encodeName(out() + "/locked").constData(), &status), 0);
    QCOMPARE(unsigned(status.st_mode & 07777), test_support::reported_mode(0755, true));
}

void TestExtractZip::later_entry_replaces_earlier_content()
{
    // The second version is shorter on purpose, 6 bytes against 27: overwriting without truncating
    // would leave the tail of the first one behind.
    test_support::write_zip(path("twice.zip"),
                            {file_entry("same.txt", "a much longer first version"), file_entry("same.txt", "second")});
    extract_archive(path("twice.zip"), out());
    QCOMPARE(read_tree(out()), (Tree {{"same.txt", "second"}}));
}

void TestExtractZip::entry_naming_the_folder_itself()
{
    // "./" comes down to the output folder itself. As a folder entry it is accepted and adds
    // nothing to the tree.
    test_support::write_zip(path("dot.zip"), {test_support::dir_entry("./"), file_entry("a.txt", "a")});
    extract_archive(path("dot.zip"), out());
    QCOMPARE(read_tree(out()), (Tree {{"a.txt", "a"}}));

    // The same place named by a file entry has to fail, since a folder cannot be written as a
    // file. It is the first entry, so the output folder is removed again.
    test_support::write_zip(path("dotfile.zip"), {file_entry(".", "not a folder")});
    QVERIFY(!error_text<FileSystemError>([&] { extract_archive(path("dotfile.zip"), path("dotfile")); }).isEmpty());
    QVERIFY(!QFileInfo::exists(path("dotfile")));
}

void TestExtractZip::progress_reports_each_entry_then_100()
{
    test_support::write_zip(path("three.zip"), {file_entry("a", "1"), file_entry("b", "2"), file_entry("c", "3")});
    QList<int> seen;
    extract_archive(path("three.zip"), out(), [&](int percent) { seen << percent; });
    // One of three entries is 33 percent and two are 66, rounded down. The first 100 belongs to
    // the third entry, the second one to the finished job, so callers must expect the value twice.
    QCOMPARE(seen, (QList<int> {33, 66, 100, 100}));

    // A failing job never sends the final 100.
    test_support::write_zip(path("fails.zip"), {file_entry("a", "1"), file_entry("../b", "2"), file_entry("c", "3")});
    seen.clear();
    QVERIFY(!error_text<InvalidInputError>([&] {
                 extract_archive(path("fails.zip"), path("f"), [&](int p) { seen << p; });
             }).isEmpty());
    // Only the entry finished before the refused "../b" was reported.
    QCOMPARE(seen, (QList<int> {33}));
}

void TestExtractZip::empty_archive_reports_only_100_and_keeps_folder()
{
    test_support::write_zip(path("empty.zip"), {});
    QList<int> seen;
    extract_archive(path("empty.zip"), out(), [&](int percent) { seen << percent; });
    // Without entries there are no steps to report, so the closing 100 stands alone. An empty
    // archive counts as success, which is why its folder stays.
    QCOMPARE(seen, (QList<int> {100}));
    QVERIFY(QFileInfo(out()).isDir());
    QVERIFY(QDir(out()).isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed. The include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestExtractZip)
#include "test_extract_zip.moc"
