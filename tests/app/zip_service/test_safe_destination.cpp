// Where an entry may land: the destination rule, the ZIP link test, and the writer that
// keeps to the checked location even when the disk changes under it.

#include "support/archive_builders.h"
#include "extract/destination_rule.h"
#include "extract/output_tree.h"
#include "extract/extract_internal.h"

#include "support/platform.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace zip_service;
using test_support::error_text;

// Checks that an entry name either resolves to a place under the output folder or is refused, and
// that the writer holds to this when the disk changes between check and write. The name tests put
// a name through both the one-shot function and a per-job rule built over an output tree, and
// expect the same answer. The writer tests drive the output tree directly with names already split
// into components. The tests that touch the disk share one temporary folder, so the setup slot
// must run first.
class TestSafeDestination : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test runs the slots in declaration order and feeds each test from the slot of the same
    // name ending in _data, so the two names must change together.
    void accepted_names_data();
    void accepted_names();
    void refused_names_data();
    void refused_names();
    void nul_in_name_is_refused_without_the_name();
    void links_on_disk_decide_the_final_location();

    void zip_symlink_bits_data();
    void zip_symlink_bits();

    void writer_refuses_links_swapped_in_after_the_check();
    void writer_refuses_special_files_without_blocking();
    void writer_refuses_two_names_for_one_file();
    void made_files_keep_each_name_through_replacements();

private:
    QTemporaryDir temp_;
    // The link test leaves "real", "escape" and "inner" in this folder, so a later test that uses
    // it will meet them.
    QString base_;
};

void TestSafeDestination::initTestCase()
{
    QVERIFY(temp_.isValid());
    // Expected results are built by appending to this string, so it must already have the form
    // that the rule returns.
    base_ = normalize_path(temp_.path()) + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(base_));
}

void TestSafeDestination::accepted_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("relative");
    QTest::newRow("plain") << "a.txt"
                           << "a.txt";
    QTest::newRow("dots removed") << "./a/./b.txt"
                                  << "a/b.txt";
    QTest::newRow("three dots are a name") << "...x"
                                           << "...x";
    // Only a component that is exactly ".." is a step to the parent; leading dots followed by
    // other characters are part of a name.
    QTest::newRow("dots before a name") << "..a/b"
                                        << "..a/b";
    // This row has no platform condition: a backslash separates components on Linux too, where a
    // file name could contain one.
    QTest::newRow("backslashes are separators") << "dir\\sub\\f.txt"
                                                << "dir/sub/f.txt";
    QTest::newRow("doubled slashes") << "a//b///c"
                                     << "a/b/c";
    QTest::newRow("empty is the folder itself") << ""
                                                << "";
    QTest::newRow("dot slash is the folder itself") << "./"
                                                    << "";
#ifndef _WIN32  // a stream of the file "ab" on Windows, refused there
    // Two letters stand before the colon, so this is no drive prefix, unlike "c:x.txt" among the
    // refused names.
    QTest::newRow("colon later in the name") << "ab:c.txt"
                                             << "ab:c.txt";
#endif
    QTest::newRow("Korean") << "자료/보고서.txt"
                            << "자료/보고서.txt";
}

void TestSafeDestination::accepted_names()
{
    QFETCH(QString, name);
    QFETCH(QString, relative);
    // In the platform's native form: backslashes on Windows.
    const QString expected = QDir::toNativeSeparators(relative.isEmpty() ? base_ : base_ + QLatin1Char('/') + relative);
    // An empty relative path expects the base without a trailing slash, while "a//b///c" expects
    // the base followed by "/a/b/c".
    QCOMPARE(QDir::toNativeSeparators(_safe_destination(base_, name)), expected);
    // The per-job form that the extractors use gives the same answer.
    const OutputTree tree(base_);
    // The rule is given the tree's address, so the tree is declared first and is destroyed last.
    DestinationRule rule(&tree);
    QCOMPARE(QDir::toNativeSeparators(rule.destination(name)), expected);
}

void TestSafeDestination::refused_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent first") << "../evil.txt";
    QTest::newRow("drive with slash") << "C:/x.txt";
    // One letter and a colon are enough for refusal, with no slash after them and on platforms
    // that have no drives.
    QTest::newRow("drive relative") << "c:x.txt";
    QTest::newRow("absolute") << "/etc/x";
    QTest::newRow("network path") << "\\\\server\\share\\x";
    // This would resolve to "b" inside the base and is still refused: the presence of ".."
    // decides, not where the path ends up.
    QTest::newRow("parent that stays inside") << "a/../b";
    QTest::newRow("parent at the end") << "a/..";
    // Split at backslashes this is a, .., .., x, which would end one level above the base.
    QTest::newRow("parent behind backslash") << "a\\..\\..\\x";
}

void TestSafeDestination::refused_names()
{
    QFETCH(QString, name);
    // The message must quote the name exactly as stored, backslashes included, not a cleaned form
    // of it.
    QCOMPARE(error_text<InvalidInputError>([&] { _safe_destination(base_, name); }),
             QStringLiteral("안전하지 않은 압축 경로입니다:\n") + name);
    const OutputTree tree(base_);
    DestinationRule rule(&tree);
    QCOMPARE(error_text<InvalidInputError>([&] { rule.destination(name); }),
             QStringLiteral("안전하지 않은 압축 경로입니다:\n") + name);
}

void TestSafeDestination::nul_in_name_is_refused_without_the_name()
{
    // The name also holds parent steps, yet the NUL message is expected, so the NUL has to be
    // noticed first. Code that treated the name as a C string would see just "a".
    const QString name = QStringLiteral("a") + QChar(0) + QStringLiteral("/../../x");
    QCOMPARE(error_text<InvalidInputError>([&] { _safe_destination(base_, name); }),
             QStringLiteral("압축 파일에 잘못된 경로가 포함되어 있습니다."));
}

void TestSafeDestination::links_on_disk_decide_the_final_location()
{
#ifdef _WIN32
    QSKIP(
        "symbolic links need a privilege on Windows (and mingw's std::filesystem cannot make them); checked on Linux");
#else
    const QString outside = normalize_path(temp_.path()) + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(base_ + QStringLiteral("/real")));
    QCOMPARE(::symlink(outside.toUtf8().constData(), (base_ + QStringLiteral("/escape")).toUtf8().constData()), 0);
    // A relative link target is resolved from the folder that holds the link, so "inner" leads to
    // "real" in the same base.
    QCOMPARE(::symlink("real", (base_ + QStringLiteral("/inner")).toUtf8().constData()), 0);

    // Nothing in the text of this name is suspicious; only following the link shows that it leaves
    // the base, hence a different message from the one for "..".
    QCOMPARE(error_text<InvalidInputError>([&] { _safe_destination(base_, QStringLiteral("escape/x.txt")); }),
             QStringLiteral("압축 해제 폴더 밖을 가리키는 경로가 포함되어 있습니다:\nescape/x.txt"));
    // The answer is the resolved location, with "real" in place of the link's name.
    QCOMPARE(_safe_destination(base_, QStringLiteral("inner/x.txt")), base_ + QStringLiteral("/real/x.txt"));

    // The per-job form, also after it has seen the real folders around the links.
    const OutputTree tree(base_);
    DestinationRule rule(&tree);
    // The folder "a" does not exist yet: components missing from the disk are accepted below a
    // real folder.
    QCOMPARE(rule.destination(QStringLiteral("real/a/b.txt")), base_ + QStringLiteral("/real/a/b.txt"));
    QCOMPARE(error_text<InvalidInputError>([&] { rule.destination(QStringLiteral("escape/x.txt")); }),
             QStringLiteral("압축 해제 폴더 밖을 가리키는 경로가 포함되어 있습니다:\nescape/x.txt"));
    // The message is the one for unsafe names, so ".." is refused on the text before the link
    // "escape" is considered.
    QCOMPARE(error_text<InvalidInputError>([&] { rule.destination(QStringLiteral("real/../escape")); }),
             QStringLiteral("안전하지 않은 압축 경로입니다:\nreal/../escape"));
    QCOMPARE(rule.destination(QStringLiteral("inner/x.txt")), base_ + QStringLiteral("/real/x.txt"));
    // A link in the last position is judged as well, not just links among the parent folders.
    QCOMPARE(error_text<InvalidInputError>([&] { rule.destination(QStringLiteral("escape")); }),
             QStringLiteral("압축 해제 폴더 밖을 가리키는 경로가 포함되어 있습니다:\nescape"));
    // The base itself given through a link is judged by where it leads.
    const QString base_link = normalize_path(temp_.path()) + QStringLiteral("/out-link");
    QCOMPARE(::symlink(base_.toUtf8().constData(), base_link.toUtf8().constData()), 0);
    QCOMPARE(_safe_destination(base_link, QStringLiteral("a/b")), base_ + QStringLiteral("/a/b"));
#endif
}

void TestSafeDestination::zip_symlink_bits_data()
{
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<bool>("link");
    // The upper 16 bits hold the Unix mode, here 0xA1FF0000, and the file type sits in the mask
    // 0170000 of that mode.
    QTest::newRow("unix link") << quint32(0120777u << 16) << true;
    QTest::newRow("link without permission bits") << quint32(0120000u << 16) << true;
    QTest::newRow("unix file") << quint32(0100644u << 16) << false;
    QTest::newRow("unix folder") << quint32((040755u << 16) | 0x10) << false;
    // Socket type 0140000 and link type 0120000 have the bit 0100000 in common, so the whole type
    // field must be compared; testing for a shared bit would call this a link.
    QTest::newRow("socket shares bits with link") << quint32(0140755u << 16) << false;
    QTest::newRow("dos attributes only") << quint32(0x20) << false;
    // Without the shift the same mode lies in the half used for DOS attributes and must not be
    // read as a file type.
    QTest::newRow("link bits in the low half") << quint32(0120777u) << false;
}

void TestSafeDestination::zip_symlink_bits()
{
    QFETCH(quint32, attributes);
    QFETCH(bool, link);
    QCOMPARE(_zip_member_is_symlink(attributes), link);
}

void TestSafeDestination::writer_refuses_links_swapped_in_after_the_check()
{
#ifdef _WIN32
    QSKIP(
        "symbolic links need a privilege on Windows (and mingw's std::filesystem cannot make them); checked on Linux");
#else
    const QString root = normalize_path(temp_.path()) + QStringLiteral("/swap");
    const QString outside = root + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/out")));
    QVERIFY(QDir().mkpath(outside));
    const QString base = root + QStringLiteral("/out");
    OutputTree tree(base);

    // Checked while "dir" did not exist; by the time of writing it is a link leading out.
    QCOMPARE(_safe_destination(base, QStringLiteral("dir/f.txt")), base + QStringLiteral("/dir/f.txt"));
    QCOMPARE(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(base + "/dir").constData()), 0);
    const QString outside_text = QStringLiteral("압축 해제 폴더 밖을 가리키는 경로가 포함되어 있습니다:\n");
    QCOMPARE(error_text<InvalidInputError>([&] {
                 // The refusal names the folder that could not be entered, "dir", whereas
                 // make_directory below reports the whole requested path.
                 tree.create_file({QStringLiteral("dir"), QStringLiteral("f.txt")});
             }),
             outside_text + QStringLiteral("dir"));
    QCOMPARE(error_text<InvalidInputError>([&] {
                 tree.make_directory({QStringLiteral("dir"), QStringLiteral("sub")});
             }),
             outside_text + QStringLiteral("dir/sub"));

    // The file itself swapped for a link.
    QCOMPARE(
        ::symlink(QFile::encodeName(outside + "/g.txt").constData(), QFile::encodeName(base + "/g.txt").constData()),
        0);
    // The link's target does not exist, so a writer that followed the link would create it; the
    // emptiness check that follows would reveal this.
    QVERIFY(!error_text<FileSystemError>([&] { tree.create_file({QStringLiteral("g.txt")}); }).isEmpty());
    QVERIFY(QDir(outside).isEmpty());

    // A folder entered earlier and then replaced by a link is not reused by name.
    {
        // The folder "held" is not made beforehand: create_file makes missing parents itself.
        OutputFile file = tree.create_file({QStringLiteral("held"), QStringLiteral("a.txt")});
        file.write("a", 1);
        file.close();
    }
    QVERIFY(QDir().rename(base + "/held", root + "/moved"));
    QCOMPARE(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(base + "/held").constData()), 0);
    // Both outcomes are accepted, an error or a write that lands elsewhere; what counts is that
    // nothing appears behind the link.
    try {
        tree.create_file({QStringLiteral("held"), QStringLiteral("b.txt")}).close();
    } catch (const Error&) {
    }
    QVERIFY(!QFileInfo::exists(outside + "/b.txt"));
#endif
}

void TestSafeDestination::writer_refuses_special_files_without_blocking()
{
#ifdef _WIN32
    QSKIP("FIFOs do not exist on Windows");
#else
    const QString base = normalize_path(temp_.path()) + QStringLiteral("/special");
    QVERIFY(QDir().mkpath(base));
    QCOMPARE(::mkfifo(QFile::encodeName(base + "/pipe").constData(), 0600), 0);
    OutputTree tree(base);
    // Opening a FIFO for writing normally waits for a reader, and none exists here, so a blocking
    // open would hang the test instead of failing it.
    QVERIFY(!error_text<FileSystemError>([&] { tree.create_file({QStringLiteral("pipe")}); }).isEmpty());
    // An empty component list names the base folder itself, which cannot be written as a file.
    QVERIFY(!error_text<FileSystemError>([&] { tree.create_file({}); }).isEmpty());
    // An existing regular file is emptied and rewritten.
    test_support::write_file(base + "/f", "old content");
    {
        OutputFile file = tree.create_file({QStringLiteral("f")});
        file.write("new", 3);
        file.close();
    }
    // Without emptying the file first, the three new bytes would leave "new content" behind.
    QCOMPARE(test_support::read_file(base + "/f"), QByteArray("new"));
#endif
}

// A file system that takes two different names for one file (letter case, or names it cannot
// hold) would merge two entries: the second is refused. Windows takes these two names for one
// file by itself; elsewhere a hard link made between the two writes stands for such a file
// system.
void TestSafeDestination::writer_refuses_two_names_for_one_file()
{
    const QString base = normalize_path(temp_.path()) + QStringLiteral("/merge");
    QVERIFY(QDir().mkpath(base));
    OutputTree tree(base);
    {
        OutputFile file = tree.create_file({QStringLiteral("dir"), QStringLiteral("Caf\u00e9.txt")});
        file.write("first", 5);
        file.close();
    }
    if (!test_support::kWindows)
        QVERIFY(test_support::make_hard_link(base + QStringLiteral("/dir/Caf\u00e9.txt"),
                                             base + QStringLiteral("/dir/CAF\u00c9.TXT")));
    // The new name reaches a file this tree has already written under another name, which is what
    // triggers the refusal.
    QCOMPARE(error_text<InvalidInputError>([&] {
                 tree.create_file({QStringLiteral("dir"), QStringLiteral("CAF\u00c9.TXT")});
             }),
             QStringLiteral("이름이 다른 항목과 같은 파일로 풀리게 되어 해제하지 않습니다.\n항목: dir/CAF\u00c9.TXT"));
    // The refusal must come before the file is emptied, or the first entry's data would be lost.
    QCOMPARE(test_support::read_file(base + QStringLiteral("/dir/Caf\u00e9.txt")), QByteArray("first"));
    // The same name again replaces the file, as a later entry of that name does.
    {
        OutputFile file = tree.create_file({QStringLiteral("dir"), QStringLiteral("Caf\u00e9.txt")});
        file.write("second", 6);
        file.close();
    }
    QCOMPARE(test_support::read_file(base + QStringLiteral("/dir/Caf\u00e9.txt")), QByteArray("second"));
}

// The record of the files a job made keeps each file's name apart from every other's while
// thousands come and files made before are replaced and forgotten in between.
void TestSafeDestination::made_files_keep_each_name_through_replacements()
{
    using Found = MadeFiles::Found;
    MadeFiles made;
    const auto name = [](int i) { return QStringList {QStringLiteral("dir"), QStringLiteral("file %1").arg(i)}; };
    // The second numbers are all multiples of 4096, so a table that picked slots by their low bits
    // alone would crowd the records together.
    const auto file = [](int i) { return FileIdentity {7, static_cast<std::uint64_t>(i) * 4096}; };
    constexpr int kFiles = 5000;
    for (int i = 0; i < kFiles; ++i)
        made.record(file(i), name(i));
    // A match under the recorded name also removes the record, which the next loop relies on.
    for (int i = 0; i < kFiles; i += 3)
        QCOMPARE(made.take(file(i), name(i)), Found::SameName);
    // For i = 3 the record is already gone; for i = 4 the file is known as "file 4" but asked for
    // as "file 5". A mismatch leaves the record in place.
    for (int i = 0; i < kFiles; ++i)
        QCOMPARE(made.take(file(i), name(i + 1)), i % 3 == 0 ? Found::NotMade : Found::OtherName);
    // The same components split otherwise are another name.
    QCOMPARE(made.take(file(1), {QStringLiteral("dir/file"), QStringLiteral(" 1")}), Found::OtherName);
    // This differs from file(1) only in the first number, so both parts of the identity must take
    // part in the comparison.
    QCOMPARE(made.take(FileIdentity {8, 4096}, name(1)), Found::NotMade);
    // The remaining records must have survived both the removals around them and the mismatched
    // queries.
    for (int i = 0; i < kFiles; ++i)
        if (i % 3 != 0)
            QCOMPARE(made.take(file(i), name(i)), Found::SameName);
    QCOMPARE(made.take(file(1), name(1)), Found::NotMade);
}

// Runs without a GUI application. The moc output is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestSafeDestination)
#include "test_safe_destination.moc"
