// The ZIP writer: what each entry holds, time stamps outside the MS-DOS range, ZIP64
// only where a file needs it, hard links stored with full content.

#include "support/archive_readers.h"
#include "zip_service/zip_service.h"
#include "create/create_internal.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using namespace zip_service;
using namespace test_support;

namespace {

// Local time components of an MS-DOS date and time.
QDateTime from_dos(unsigned long dos)
{
    // The upper 16 bits hold the date: seven bits of years since 1980, four of month, five of day.
    // 0x50B16DAF, for example, gives 40, 5 and 17, so 2020-05-17.
    const QDate date(static_cast<int>((dos >> 25) & 0x7f) + 1980, static_cast<int>((dos >> 21) & 0x0f),
                     static_cast<int>((dos >> 16) & 0x1f));
    // The lower 16 bits hold the time, with seconds in units of two: 0x6DAF gives 13, 45 and 15,
    // so 13:45:30.
    const QTime time(static_cast<int>((dos >> 11) & 0x1f), static_cast<int>((dos >> 5) & 0x3f),
                     static_cast<int>(dos & 0x1f) * 2);
    return QDateTime(date, time, Qt::LocalTime);
}

// The result points into the caller's vector, so it is valid only while that vector lives
// unchanged. It is null when no entry has the name.
const ZipItem* find_item(const std::vector<ZipItem>& items, const QString& name)
{
    for (const ZipItem& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

}  // namespace

class TestCreateZip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ensure_utf8_locale(); }
    void entry_properties();
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // per row.
    void time_outside_dos_range_fails_data();
    void time_outside_dos_range_fails();
    void hard_links_are_stored_as_separate_files();
    void zip64_only_for_files_that_need_it();
};

void TestCreateZip::entry_properties()
{
    QTemporaryDir dir;
    write_file(dir.filePath("D/plain.txt"), QByteArray(5000, 'p'));
    write_file(dir.filePath(QStringLiteral("D/한글.txt")), "korean");
    QVERIFY(QDir().mkpath(dir.filePath("D/sub")));
    QVERIFY(set_mode(dir.filePath("D/plain.txt"), 0640));
    QVERIFY(set_mode(dir.filePath(QStringLiteral("D/한글.txt")), 0755));
    // An odd second has no MS-DOS form: 31 is stored as 15 units and reads back as 30. Rounding up
    // to 32 would fail the comparison below.
    const QDateTime stamp(QDate(2020, 5, 17), QTime(13, 45, 31), Qt::LocalTime);
    set_mtime(dir.filePath("D/plain.txt"), stamp.toSecsSinceEpoch(), 700000000);

    const QString output = dir.filePath("out.zip");
    // D/sub was made just before this moment, and MS-DOS time can drop almost two seconds more, so
    // the lower bound gets slack here and again in the check.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    create_zip({dir.filePath("D")}, output);
    const QDateTime after = QDateTime::currentDateTime().addSecs(2);

    const std::vector<ZipItem> items = read_zip(output);
    QStringList names = names_of(items);
    // Only the folders' places are fixed, ahead of all files. The files may come in either order,
    // hence the sort before the full comparison.
    QCOMPARE(names.mid(0, 2), (QStringList {"D/", "D/sub/"}));
    names.sort();
    QCOMPARE(names, (QStringList {"D/", "D/plain.txt", "D/sub/", QStringLiteral("D/한글.txt")}));
    for (const ZipItem& item : items) {
        QCOMPARE(item.method, 8ul);  // Deflate, directories too
        QCOMPARE(item.version_made_by >> 8, kZipHostSystem);  // MS-DOS on Windows, Unix elsewhere
        QCOMPARE(item.central_extra, 0ul);  // no extra fields
        QCOMPARE(item.local_extra, 0);
        // Both encodings agree only for ASCII: "é" takes one byte in Latin-1 and two in UTF-8, and
        // Hangul has no Latin-1 form at all.
        const bool ascii =
            item.name.toUtf8() == item.name.toLatin1() && item.name.toLatin1().size() == item.name.size();
        QCOMPARE(item.flag, ascii ? 0ul : 0x800ul);  // UTF-8 flag only for non-ASCII names
    }
    const ZipItem* folder = find_item(items, "D/sub/");
    // The Unix mode sits in the upper 16 bits and the MS-DOS folder bit, 0x10, in the low byte:
    // 0x41FD0010 in total. The test never sets this folder's mode, yet expects 0775.
    QCOMPARE(folder->external_attributes, (0040775ul << 16) | 0x10ul);
    QVERIFY(from_dos(folder->dos_date) >= before.addSecs(-2) && from_dos(folder->dos_date) <= after);

    const ZipItem* plain = find_item(items, "D/plain.txt");
    // 0100000 marks a regular file. Where reported_mode returns 0640 unchanged, the value is
    // 0x81A00000, with no MS-DOS attribute bits.
    QCOMPARE(plain->external_attributes, (0100000ul | reported_mode(0640)) << 16);
    QCOMPARE(from_dos(plain->dos_date), stamp.addSecs(-1));  // two-second resolution
    QCOMPARE(plain->content, QByteArray(5000, 'p'));
    QCOMPARE(find_item(items, QStringLiteral("D/한글.txt"))->external_attributes,
             (0100000ul | reported_mode(0755)) << 16);
}

void TestCreateZip::time_outside_dos_range_fails_data()
{
    QTest::addColumn<QDateTime>("stamp");
    // One hour before the first year the format can hold.
    QTest::newRow("1979") << QDateTime(QDate(1979, 12, 31), QTime(23, 0), Qt::LocalTime);
    // 2 January keeps the seconds since the epoch positive even in time zones ahead of UTC.
    QTest::newRow("epoch") << QDateTime(QDate(1970, 1, 2), QTime(0, 0), Qt::LocalTime);
    // Seven bits of years end at 1980 + 127 = 2107, so this is an hour too late.
    QTest::newRow("2108") << QDateTime(QDate(2108, 1, 1), QTime(1, 0), Qt::LocalTime);
}

void TestCreateZip::time_outside_dos_range_fails()
{
    QFETCH(QDateTime, stamp);
    QTemporaryDir dir;
    write_file(dir.filePath("S/fine.txt"), "fine");
    write_file(dir.filePath("S/old.txt"), "old");
    set_mtime(dir.filePath("S/old.txt"), stamp.toSecsSinceEpoch());
    const QString output = dir.filePath("out.zip");
    write_file(output, "older archive");
    QList<int> reports;
    try {
        create_zip({dir.filePath("S")}, output, [&](int percent) { reports << percent; });
        QFAIL("a time stamp outside the MS-DOS range was stored");
    } catch (const InvalidInputError& error) {
        QVERIFY2(error.message().endsWith(QStringLiteral("\n") + QDir::toNativeSeparators(dir.filePath("S/old.txt"))),
                 qPrintable(error.message()));
    }
    QCOMPARE(read_file(output), QByteArray("older archive"));
    QVERIFY(!QFile::exists(output + ".part"));
    QVERIFY(!reports.contains(100));
}

void TestCreateZip::hard_links_are_stored_as_separate_files()
{
    QTemporaryDir dir;
    write_file(dir.filePath("S/a.txt"), "shared content");
    QVERIFY(make_hard_link(dir.filePath("S/a.txt"), dir.filePath("S/b.txt")));
    const QString output = dir.filePath("out.zip");
    create_zip({dir.filePath("S")}, output);
    const std::vector<ZipItem> items = read_zip(output);
    // The folder S/ counts as an entry beside the two names.
    QCOMPARE(items.size(), size_t(3));
    QCOMPARE(find_item(items, "S/a.txt")->content, QByteArray("shared content"));
    QCOMPARE(find_item(items, "S/b.txt")->content, QByteArray("shared content"));
}

void TestCreateZip::zip64_only_for_files_that_need_it()
{
    // 2,045,222,522 bytes times 1.05 is just over 2,147,483,647: ZIP64 sizes in the local
    // header only. 2,200,000,000 bytes is past it: its directory record holds the size in a
    // ZIP64 field, and the archive ends with the ZIP64 end records. Both are below 4 GiB, where
    // the classic fields could hold the sizes; beside a ZIP64 field they must say "see the
    // ZIP64 field", which then holds both sizes (APPNOTE 4.5.3). Sparse files keep the test
    // cheap on disk; deflating their zeros takes a few seconds, each peer's check some more.
    QTemporaryDir dir;
    const qint64 big_size = 2045222522;
    const qint64 huge_size = 2200000000;
    write_file(dir.filePath("S/small.txt"), "small");
    for (const auto& [name, size] : {std::pair {"S/big.bin", big_size}, std::pair {"S/huge.bin", huge_size}})
        test_support::write_sparse_file(dir.filePath(QString::fromLatin1(name)), size);
    const QString output = dir.filePath("out.zip");
    create_zip({dir.filePath("S")}, output);
    const std::vector<ZipItem> items = read_zip(output, false);
    QCOMPARE(find_item(items, "S/small.txt")->local_extra, 0);
    QCOMPARE(find_item(items, "S/big.bin")->local_extra, 20);  // ZIP64 sizes in the local header
    QCOMPARE(find_item(items, "S/small.txt")->central_extra, 0ul);
    QCOMPARE(find_item(items, "S/big.bin")->central_extra, 0ul);
    QCOMPARE(find_item(items, "S/huge.bin")->central_extra, 12ul);  // the size, in a ZIP64 field

    QFile archive(output);
    QVERIFY(archive.open(QIODevice::ReadOnly));
    const QByteArray bytes = archive.readAll();
    const qsizetype record = bytes.lastIndexOf(QByteArray("S/huge.bin")) - 46;  // the directory record
    QCOMPARE(bytes.mid(record, 4), QByteArray("PK\x01\x02", 4));
    QCOMPARE(bytes.mid(record + 24, 4), QByteArray("\xff\xff\xff\xff", 4));  // see the ZIP64 field
    QVERIFY(bytes.right(22 + 20 + 56).startsWith(QByteArray("PK\x06\x06", 4)));
    QVERIFY(bytes.right(22 + 20).startsWith(QByteArray("PK\x06\x07", 4)));
    const auto le = [&](qsizetype at, int width) {
        quint64 value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    for (const auto& [name, size] : {std::pair {"S/big.bin", big_size}, std::pair {"S/huge.bin", huge_size}}) {
        // The local header: both classic sizes full, the ZIP64 field right after the name
        // holding both sizes, and the compressed one reaching exactly to the next header.
        const qsizetype local = bytes.indexOf(QByteArray(name)) - 30;
        QCOMPARE(bytes.mid(local, 4), QByteArray("PK\x03\x04", 4));
        QCOMPARE(bytes.mid(local + 18, 8), QByteArray(8, '\xff'));
        const qsizetype extra = local + 30 + qstrlen(name);
        QCOMPARE(le(extra, 2), 0x0001u);
        QCOMPARE(le(extra + 2, 2), 16u);
        QCOMPARE(le(extra + 4, 8), quint64(size));
        const qsizetype data_end = extra + 20 + static_cast<qsizetype>(le(extra + 12, 8));
        QVERIFY(bytes.mid(data_end, 4) == QByteArray("PK\x03\x04", 4) ||
                bytes.mid(data_end, 4) == QByteArray("PK\x01\x02", 4));
    }
    // The peers' own checks of the whole archive.
    const std::pair<QString, QStringList> checkers[] = {
        {"7z", {"t", output}},
        {"unzip", {"-tq", output}},
        {"bsdtar", {"-tf", output}},
        {"python3", {"-m", "zipfile", "-t", output}},
    };
    for (const auto& [checker, arguments] : checkers) {
        if (!has_tool(checker))
            continue;
        const ToolResult checked = run_tool(checker, arguments);
        QVERIFY2(checked.exit_code == 0, qPrintable(checker + ": " + checked.output.right(2000)));
    }
    if (has_tool("unzip")) {
        const ToolResult listed = run_tool("unzip", {"-v", output});
        QCOMPARE(listed.exit_code, 0);
        QVERIFY2(listed.output.contains(QString::number(big_size)), qPrintable(listed.output));
        QVERIFY2(listed.output.contains(QString::number(huge_size)), qPrintable(listed.output));
    }
    if (has_tool("python3")) {
        const ToolResult listed = run_tool(
            "python3",
            {"-c", "import zipfile,sys; print(sorted(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))",
             output});
        QCOMPARE(listed.exit_code, 0);
        QCOMPARE(listed.output.trimmed(), QStringLiteral("[0, 5, %1, %2]").arg(big_size).arg(huge_size));
    }
}

QTEST_GUILESS_MAIN(TestCreateZip)
#include "test_create_zip.moc"
