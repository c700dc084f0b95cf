// The TAR writer: hard links, what each header holds, the pax mtime record, padding of
// the tar stream and the gzip / bzip2 wrappers.

#include "support/archive_readers.h"
#include "zip_service/zip_service.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace zip_service;
using namespace test_support;

namespace {

// Returns a pointer into the caller's vector, valid only while that vector lives unchanged, or
// null when no entry matches. The name must match exactly, including the closing slash that
// folders have in these lists.
const TarItem* find_item(const std::vector<TarItem>& items, const QString& name)
{
    for (const TarItem& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

// Unpacks one gzip member and returns an empty array on any error, so a caller must check for
// emptiness before it trusts a property of the result. It stops at the first member's end; the
// data given to it must therefore fit in one member.
QByteArray gunzip(const QByteArray& data)
{
    z_stream stream {};
    // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer instead
    // of its own.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    QByteArray result;
    // zlib declares its input pointer without const unless told otherwise, but inflate does not
    // write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    char buffer[65536];
    int status = Z_OK;
    // Input that ends too early cannot loop forever: once inflate can make no progress it returns
    // Z_BUF_ERROR, which ends the loop.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the space left over, so the difference is what this round produced; the
        // last round usually fills only part of the buffer.
        result.append(buffer, static_cast<qsizetype>(sizeof(buffer) - stream.avail_out));
    }
    inflateEnd(&stream);
    // Z_STREAM_END comes only after the CRC and length in the trailer have matched, so partial
    // output is thrown away.
    return status == Z_STREAM_END ? result : QByteArray();
}

}  // namespace

// Each test builds its files in a temporary folder of its own, so the tests share no state and can
// run alone. They read the result at different levels: as entries through libarchive or Python,
// and as raw bytes where the exact form of a record matters.
class TestCreateTar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ensure_utf8_locale(); }
    void hard_link_becomes_link_entry_data();
    void hard_link_becomes_link_entry();
    void header_holds_mode_owner_and_time();
    void pax_mtime_record_is_shortest_decimal();
    void header_records_read_back_by_python_data();
    void header_records_read_back_by_python();
    void stream_is_padded_and_wrapped_data();
    void stream_is_padded_and_wrapped();
};

void TestCreateTar::hard_link_becomes_link_entry_data()
{
    // One plain and one compressed format, to show that links come out the same with a wrapper
    // around the stream.
    QTest::addColumn<QString>("format");
    QTest::newRow("tar") << "tar";
    QTest::newRow("tbz2") << "tbz2";
}

void TestCreateTar::hard_link_becomes_link_entry()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    write_file(dir.filePath("S/a.txt"), "shared content");
    // Both names now refer to one inode; the writer can only learn this from the file system, as
    // nothing in the names shows it.
    QVERIFY(make_hard_link(dir.filePath("S/a.txt"), dir.filePath("S/b.txt")));
    write_file(dir.filePath("S/c.txt"), "alone");
    const QString output = dir.filePath("out") + archive_extension(format);
    create_archive({dir.filePath("S")}, output, format);

    bool ok = false;
    const std::vector<TarItem> items = read_tar(output, &ok);
    QVERIFY(ok);
    // The folder S and its three files.
    QCOMPARE(items.size(), size_t(4));
    // The name listed first holds the data; the second names it and holds none.
    const TarItem* first = nullptr;
    const TarItem* second = nullptr;
    // The test does not assume which of the two names is listed first. The first match fills first
    // and the next fills second, so the checks below hold for either order.
    for (const TarItem& item : items) {
        if (item.name == "S/a.txt" || item.name == "S/b.txt")
            (first ? second : first) = &item;
    }
    QVERIFY(first && second);
    QCOMPARE(first->type, unsigned(AE_IFREG));
    QVERIFY(first->hard_link.isEmpty());
    QCOMPARE(first->content, QByteArray("shared content"));
    // The link target must be the name as stored in the archive, "S/..." and not a path on disk,
    // or extraction could not find it.
    QCOMPARE(second->hard_link, first->name);
    QVERIFY(second->content.isEmpty());
    // A file with a single name must keep its own data, even though it follows a linked pair.
    QCOMPARE(find_item(items, "S/c.txt")->content, QByteArray("alone"));
}

void TestCreateTar::header_holds_mode_owner_and_time()
{
    QTemporaryDir dir;
    write_file(dir.filePath("S/run.sh"), "#!/bin/sh\n");
    write_file(dir.filePath("S/old.txt"), "from 1975");
    QVERIFY(QDir().mkpath(dir.filePath("S/private")));
    // 04751 sets the set-uid bit and gives owner, group and others three different sets of rights,
    // so a lost high bit or swapped digits would show.
    QVERIFY(set_mode(dir.filePath("S/run.sh"), 04751));
    QVERIFY(set_mode(dir.filePath("S/private"), 0700));
    // 1,977 days and 12 hours after the epoch, which is 170,856,000 seconds. Giving the time in
    // UTC keeps the number the same in any time zone.
    const qint64 old_time = QDateTime(QDate(1975, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    // Done after the content is written, since writing would set the time to now.
    set_mtime(dir.filePath("S/old.txt"), old_time);

    const QString output = dir.filePath("out.tar");
    create_archive({dir.filePath("S")}, output, "tar");
    const std::vector<TarItem> items = read_tar(output);
    // The expected value passes through reported_mode, because not every platform keeps all the
    // bits that were asked for.
    QCOMPARE(find_item(items, "S/run.sh")->permissions, int(reported_mode(04751)));
    QCOMPARE(find_item(items, "S/private/")->permissions, int(reported_mode(0700, true)));
    QCOMPARE(find_item(items, "S/private/")->type, unsigned(AE_IFDIR));
    // A time before 1980 is no problem for TAR.
    QCOMPARE(find_item(items, "S/old.txt")->mtime, old_time);

    // Owner ids and names as the system reports them.
    struct archive* reader = archive_read_new();
    // Only the TAR format is enabled and no decompression filter, so this open also shows that the
    // output is a bare TAR.
    archive_read_support_format_tar(reader);
    QCOMPARE(archive_read_open_filename(reader, QFile::encodeName(output).constData(), 10240), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    // One header is enough: this process created all the files, so they share an owner.
    QCOMPARE(archive_read_next_header(reader, &entry), ARCHIVE_OK);
#ifdef _WIN32
    // No numeric owners and no user database.
    QCOMPARE(archive_entry_uid(entry), la_int64_t(0));
    QCOMPARE(QByteArray(archive_entry_uname(entry)), QByteArray());
#else
    QCOMPARE(archive_entry_uid(entry), la_int64_t(::getuid()));
    QCOMPARE(archive_entry_gid(entry), la_int64_t(::getgid()));
    // getpwuid returns null for an id without a user entry, as happens in containers; the name is
    // then not checked.
    if (const passwd* user = ::getpwuid(::getuid()))
        QCOMPARE(QByteArray(archive_entry_uname(entry)), QByteArray(user->pw_name));
#endif
    archive_read_free(reader);
}

void TestCreateTar::pax_mtime_record_is_shortest_decimal()
{
    QTemporaryDir dir;
    write_file(dir.filePath("half.txt"), "h");
    write_file(dir.filePath("fine.txt"), "f");
    write_file(dir.filePath("whole/w.txt"), "w");
    // The third argument is in nanoseconds, so this is exactly half a second, which a double holds
    // without rounding.
    set_mtime(dir.filePath("half.txt"), 1700000000, 500000000);
    set_mtime(dir.filePath("whole/w.txt"), 1600000000);
    // 1700000000.123456789 is not a double; the nearest one prints as 1700000000.1234567.
    set_mtime(dir.filePath("fine.txt"), 1700000000, 123456789);
    const QString output = dir.filePath("out.tar");
    // Two files and a folder with one file in it make four entries, the number counted at the end.
    create_archive({dir.filePath("half.txt"), dir.filePath("fine.txt"), dir.filePath("whole")}, output, "tar");
    // The format is plain TAR, so the records can be searched for as bytes without unpacking.
    const QByteArray raw = read_file(output);
    // A pax record is a length, a space, key=value and a newline. Starting at the space leaves the
    // length out of the comparison, and the newline pins the end, so "1700000000.50" would not
    // match.
    QVERIFY(raw.contains(" mtime=1700000000.5\n"));
    // Near 1.7 billion, neighbouring doubles are 2^-22 apart, about 0.00000024 seconds, so seven
    // decimals are enough to tell them apart.
    QVERIFY(raw.contains(" mtime=1700000000.1234567\n"));
    // A whole second too, and every entry (the folder included) has its record.
    QVERIFY(raw.contains(" mtime=1600000000.0\n"));
    // One record for each of the four entries; the folder's own time is the current one, so only
    // its presence is checked.
    QCOMPARE(raw.count(" mtime="), 4);
}

void TestCreateTar::header_records_read_back_by_python_data()
{
    QTest::addColumn<QByteArray>("name");  // of a file in the selected folder T
    // "<length> path=T/<name>\n": a length of two digits, then one where the digits grow to three.
    QTest::newRow("path record of 99 bytes") << QByteArray("\xc3\xa9").repeated(44);
    // One byte more gives 98 without the length. Two digits would make 100, which itself needs
    // three, so the record is 101 bytes long. A writer that counts the digits only once would
    // store a wrong length here.
    QTest::newRow("path record of 101 bytes") << "a" + QByteArray("\xc3\xa9").repeated(44);
    // 150 bytes do not fit the 100-byte name field, and there is no slash inside at which to
    // split.
    QTest::newRow("name longer than the field") << QByteArray(150, 'n');
    QTest::newRow("name that is not UTF-8") << QByteArray("bad\xff name");
}

// Python's reader checks each header's checksum and takes the records at their lengths;
// the name, a hard link's target and owner ids beyond the octal fields come from records.
void TestCreateTar::header_records_read_back_by_python()
{
#ifdef _WIN32
    QSKIP("python3 and POSIX owners are needed; Python judges the Linux build's headers");
#else
    QFETCH(QByteArray, name);
    if (!has_tool("python3"))
        QSKIP("python3 is needed");
    // Declared before the scope guard below, so the guard's unlinks run first and the folder can
    // then be removed.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("T/z")));
    // The name is joined on as bytes; going through QString would change the row that is not
    // UTF-8.
    const QByteArray file = QFile::encodeName(dir.filePath("T")) + '/' + name;
    // O_EXCL makes the open fail if the name already exists, so the content is known to be written
    // by this test.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "content", 7), ssize_t(7));
    ::close(fd);
    // Files below a subfolder come after the folder's own, so this second name is the link.
    const QByteArray second = QFile::encodeName(dir.filePath("T/z/second"));
    QCOMPARE(::link(file.constData(), second.constData()), 0);
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const auto remove_names = qScopeGuard([&] {
        ::unlink(second.constData());
        ::unlink(file.constData());
    });
    const bool root = ::geteuid() == 0;
    // Only root may give a file away, so other users test with their own ids. An octal field of
    // seven digits ends at 2,097,151, and 3,000,000 is beyond it. Both names share an inode, so
    // the hard link gets the new owner too.
    if (root)
        QCOMPARE(::chown(file.constData(), 3000000, 3000001), 0);

    const QString output = dir.filePath("out.tar");
    create_archive({dir.filePath("T")}, output, "tar");
    // Names are turned back into their original bytes by surrogateescape and printed as hex, which
    // keeps the output plain ASCII whatever the name holds.
    const ToolResult listed =
        run_tool("python3",
                 {"-c",
                  "import sys, tarfile\n"
                  "with tarfile.open(sys.argv[1], encoding='utf-8', errors='surrogateescape') as archive:\n"
                  "    for m in archive.getmembers():\n"
                  "        print(m.name.encode('utf-8', 'surrogateescape').hex(), m.type.decode(),\n"
                  "              m.linkname.encode('utf-8', 'surrogateescape').hex(), m.uid, m.gid, m.size)",
                  output});
    QVERIFY2(listed.exit_code == 0, qPrintable(listed.output));
    const QString uid = root ? "3000000" : QString::number(::getuid());
    const QString gid = root ? "3000001" : QString::number(::getgid());
    const QString stored = QString::fromLatin1(("T/" + name).toHex());
    // Type 5 is a folder, 0 a regular file and 1 a hard link. An empty link target leaves two
    // spaces in a row. The link has size 0, as its 7 bytes are stored with the first name, and the
    // folders keep this process's owner because only the file was given away.
    const QStringList expected = {
        QString("%1 5  %2 %3 0").arg(QString::fromLatin1(QByteArray("T").toHex())).arg(::getuid()).arg(::getgid()),
        QString("%1 5  %2 %3 0").arg(QString::fromLatin1(QByteArray("T/z").toHex())).arg(::getuid()).arg(::getgid()),
        QString("%1 0  %2 %3 7").arg(stored, uid, gid),
        QString("%1 1 %2 %3 %4 0").arg(QString::fromLatin1(QByteArray("T/z/second").toHex()), stored, uid, gid),
    };
    // Comparing whole lists also fixes the order of the entries, which decides which of the two
    // names becomes the link.
    QCOMPARE(listed.output.trimmed().split('\n'), expected);
#endif
}

void TestCreateTar::stream_is_padded_and_wrapped_data()
{
    // The short and long spellings of a format must produce the same kind of stream, but their
    // file names differ, which matters for bzip2 below.
    QTest::addColumn<QString>("format");
    QTest::newRow("tar") << "tar";
    QTest::newRow("tgz") << "tgz";
    QTest::newRow("tar.gz") << "tar.gz";
    QTest::newRow("tbz2") << "tbz2";
    QTest::newRow("tar.bz2") << "tar.bz2";
}

void TestCreateTar::stream_is_padded_and_wrapped()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    // 30,000 is not a multiple of 512, so the content has to be padded, to 59 blocks or 30,208
    // bytes, before the next header can start.
    write_file(dir.filePath("S/a.bin"), QByteArray(30000, 'a'));
    write_file(dir.filePath("S/b.txt"), "b");
    const QString output = dir.filePath("out") + archive_extension(format);
    // Taken before the archive is written, so the time in the gzip header must lie between this
    // and the moment of the check.
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    create_archive({dir.filePath("S")}, output, format);
    const QByteArray raw = read_file(output);

    QByteArray tar = raw;
    if (format == "tgz" || format == "tar.gz") {
        QCOMPARE(raw.left(3), QByteArray("\x1f\x8b\x08"));
        // The time is stored lowest byte first: 00 f1 53 65 reads as 0x6553f100, or 1700000000.
        // The top byte is made unsigned before its shift, since a value of 128 or more would
        // otherwise run into the sign bit of int.
        const quint32 mtime =
            quint8(raw[4]) | quint8(raw[5]) << 8 | quint8(raw[6]) << 16 | quint32(quint8(raw[7])) << 24;
        QVERIFY(qint64(mtime) >= started - 1 && qint64(mtime) <= QDateTime::currentSecsSinceEpoch() + 1);
        QCOMPARE(int(quint8(raw[8])), 2);  // XFL: maximum compression
        // A damaged stream comes back empty, which the check after the branches reports.
        tar = gunzip(raw);
    } else if (format != "tar") {
        QCOMPARE(raw.left(4), QByteArray("BZh9"));
        bool ok = false;
        // The folder and its two files, read through the bzip2 layer by libarchive.
        QCOMPARE(read_tar(output, &ok).size(), size_t(3));
        QVERIFY(ok);
        // The checks so far stand as a pass; those below need the plain TAR, which this branch
        // gets only from the bzip2 tool.
        if (!has_tool("bzip2"))
            return;
        const ToolResult plain = run_tool("bzip2", {"-k", "-d", output});
        QCOMPARE(plain.exit_code, 0);
        // bzip2 names its result after the input: out.tbz2 becomes out.tar, and out.tar.bz2 just
        // loses its last part. Cutting at the last dot leaves "out" in the first case, so ".tar"
        // is added there, and "out.tar" in the second.
        tar = read_file(output.left(output.lastIndexOf('.')) + (format == "tbz2" ? ".tar" : ""));
    }
    // Needed before the size check, because 0 % 10240 is 0 and an empty result would pass it.
    QVERIFY(!tar.isEmpty());
    // A TAR is written in records of 20 blocks of 512 bytes, and the last record is filled up with
    // zeros.
    QCOMPARE(tar.size() % 10240, 0);
    // The magic sits at offset 257 of the first header and includes its NUL. The explicit length
    // of 6 matters, as the array would otherwise stop at the NUL and hold 5 bytes.
    QCOMPARE(tar.mid(257, 6), QByteArray("ustar\0", 6));
    // Two blocks of zeros mark the end of the archive; readers may complain about an unexpected
    // end without them.
    QVERIFY(tar.right(1024) == QByteArray(1024, '\0'));
}

QTEST_GUILESS_MAIN(TestCreateTar)
#include "test_create_tar.moc"
