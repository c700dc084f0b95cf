// test_archive predicts extraction: every case is both extracted (into the folder a test
// names in its messages, beside the archive) and tested, and both must give one verdict with
// one message. The cases are the tree that extraction would leave: a name used for a file and
// a folder, names the platform takes for one file, names longer than it takes, sparse files
// past the largest file its file system holds; each beside a harmless twin.

#include "support/archive_builders.h"
#include "support/tar_blocks.h"
#include "support/temp_folder.h"

#include <QDir>

using namespace zip_service;
using test_support::error_text;

namespace {

struct Item {
    QByteArray name;  // UTF-8; a folder ends in "/"
    QByteArray data;
};

enum class Verdict { Refused, Accepted, EitherWay };

void write_zip_items(const QString& path, const QList<Item>& items)
{
    std::vector<test_support::ZipEntry> entries;
    for (const Item& item : items) {
        test_support::ZipEntry entry = item.name.endsWith('/') ? test_support::dir_entry(item.name)
                                                               : test_support::file_entry(item.name, item.data);
        entry.flags = 0x800;
        entries.push_back(entry);
    }
    test_support::write_zip(path, entries);
}

// Each name in a pax record, as TAR writers store long and non-ASCII names.
void write_tar_items(const QString& path, const QList<Item>& items)
{
    QByteArray tar;
    for (const Item& item : items) {
        const char type = item.name.endsWith('/') ? '5' : '0';
        tar += test_support::tar_pax({"path=" + item.name}) + test_support::tar_member("member", type, item.data);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(tar + test_support::tar_end());
}

// A pax sparse member (format 0.1) of size bytes whose four bytes of data end it.
QByteArray sparse_tar(const QByteArray& name, std::uint64_t size)
{
    const QByteArray offset = QByteArray::number(static_cast<qulonglong>(size - 4));
    return test_support::tar_pax({"GNU.sparse.size=" + QByteArray::number(static_cast<qulonglong>(size)),
                                  "GNU.sparse.numblocks=1", "GNU.sparse.map=" + offset + ",4",
                                  "GNU.sparse.name=" + name}) +
        test_support::tar_member("GNUSparseFile.0/" + name, '0', "data") + test_support::tar_end();
}

}  // namespace

Q_DECLARE_METATYPE(Item)
Q_DECLARE_METATYPE(Verdict)

class TestExtractCheck : public test_support::TempFolderTest {
    Q_OBJECT

private slots:
    void initTestCase() { ensure_utf8_locale(); }
    void init() { make_temp_folder(); }

    void test_gives_the_verdict_of_extraction_data();
    void test_gives_the_verdict_of_extraction();
    void sparse_file_past_the_largest_file_data();
    void sparse_file_past_the_largest_file();

private:
    void compare_verdicts(const QString& archive, Verdict expected);
};

void TestExtractCheck::compare_verdicts(const QString& archive, Verdict expected)
{
    const QString tested = error_text<Error>([&] { test_archive(archive); });
    const QString folder = output_directory_beside(archive);
    QVERIFY(!QFileInfo::exists(folder));
    const QString extracted = error_text<Error>([&] { extract_archive(archive, folder); });
    QCOMPARE(tested, extracted);
    if (expected != Verdict::EitherWay)
        QCOMPARE(extracted.isEmpty(), expected == Verdict::Accepted);
}

void TestExtractCheck::test_gives_the_verdict_of_extraction_data()
{
    QTest::addColumn<QList<Item>>("items");
    QTest::addColumn<Verdict>("expected");
    const Verdict windows_only = test_support::kWindows ? Verdict::Refused : Verdict::Accepted;
    const Verdict posix_only = test_support::kWindows ? Verdict::Accepted : Verdict::Refused;
    const QByteArray longest(255, 'n');
    const QByteArray korean = QString(86, QChar(0xAC00)).toUtf8();  // 258 bytes, 86 UTF-16 units
    const struct {
        const char* name;
        QList<Item> items;
        Verdict expected;
    } cases[] = {
        {"a file, then a file below it", {{"a", "1"}, {"a/b", "2"}}, Verdict::Refused},
        {"twin: a file, then a file below another", {{"a", "1"}, {"ab/b", "2"}}, Verdict::Accepted},
        {"a file, then a folder below it", {{"d/a", "1"}, {"d/a/b/", ""}}, Verdict::Refused},
        {"a file, then a folder of its name", {{"a", "1"}, {"a/", ""}}, Verdict::Refused},
        {"a file below a folder, then a file of its name", {{"a/b", "1"}, {"a", "2"}}, Verdict::Refused},
        {"twin: a file below a folder, then a file beside it", {{"a/b", "1"}, {"a.txt", "2"}}, Verdict::Accepted},
        {"a folder, then a file of its name", {{"a/", ""}, {"a", "2"}}, Verdict::Refused},
        {"twin: a folder, then a file in it", {{"a/", ""}, {"a/a", "2"}}, Verdict::Accepted},
        {"twin: a file twice", {{"a", "1"}, {"b", "2"}, {"a", "3"}}, Verdict::Accepted},
        {"twin: a folder twice, and its files",
         {{"a/", ""}, {"a/x", "1"}, {"a/", ""}, {"a/y", "2"}},
         Verdict::Accepted},
        {"names that differ in letter case", {{"Read.txt", "1"}, {"READ.txt", "2"}}, windows_only},
        {"a file, then a folder differing in case", {{"d/A", "1"}, {"d/a/b", "2"}}, windows_only},
        {"a folder, then a file differing in case", {{"d/a/b", "1"}, {"d/A", "2"}}, windows_only},
        {"twin: folders differing in case", {{"Dir/a", "1"}, {"dir/b", "2"}}, Verdict::Accepted},
        {"a file name of 256 bytes", {{"d/" + longest + "n", "1"}}, Verdict::Refused},
        {"twin: a file name of 255 bytes", {{"d/" + longest, "1"}}, Verdict::Accepted},
        {"a folder name of 256 bytes", {{"ok", "1"}, {longest + "n/f", "1"}}, Verdict::Refused},
        {"twin: a folder name of 255 bytes", {{"ok", "1"}, {longest + "/f", "1"}}, Verdict::Accepted},
        {"a name of 258 bytes in 86 UTF-16 units", {{korean, "1"}}, posix_only},
    };
    for (const auto& row : cases) {
        QTest::addRow("zip: %s", row.name) << row.items << row.expected;
        QTest::addRow("tar: %s", row.name) << row.items << row.expected;
    }
}

void TestExtractCheck::test_gives_the_verdict_of_extraction()
{
    QFETCH(QList<Item>, items);
    QFETCH(Verdict, expected);
    const bool zip = QByteArray(QTest::currentDataTag()).startsWith("zip");
    const QString archive = path(zip ? QStringLiteral("a.zip") : QStringLiteral("a.tar"));
    if (zip)
        write_zip_items(archive, items);
    else
        write_tar_items(archive, items);
    compare_verdicts(archive, expected);
}

void TestExtractCheck::sparse_file_past_the_largest_file_data()
{
    QTest::addColumn<qulonglong>("size");
    QTest::addColumn<Verdict>("expected");
    // ext4 takes files to 16 TiB less a block; tmpfs, XFS and Btrfs to 8 EiB.
    QTest::newRow("20 TB, past ext4's largest file") << qulonglong {20'000'000'000'000} << Verdict::EitherWay;
    QTest::newRow("twin: 1 TiB") << (qulonglong {1} << 40) << Verdict::Accepted;
}

void TestExtractCheck::sparse_file_past_the_largest_file()
{
    // The Windows tree writes holes as zeros: no sparse file of this size there.
    SKIP_ON_WINDOWS("a sparse file is written whole on Windows");
    QFETCH(qulonglong, size);
    QFETCH(Verdict, expected);
    const QString archive = path(QStringLiteral("a.tar"));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(sparse_tar("big", size));
    file.close();
    compare_verdicts(archive, expected);
}

QTEST_GUILESS_MAIN(TestExtractCheck)
#include "test_extract_check.moc"
