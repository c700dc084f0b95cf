// The TAR writer: hard links, what each header holds, the pax mtime record, padding of
// the tar stream and the gzip / bzip2 wrappers.

#include "support/archive_readers.h"
#include "zip_service/zip_service.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zip_service;
using namespace test_support;

namespace {

const TarItem* find_item(const std::vector<TarItem>& items, const QString& name)
{
    for (const TarItem& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

QByteArray gunzip(const QByteArray& data)
{
    z_stream stream {};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    QByteArray result;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        status = inflate(&stream, Z_NO_FLUSH);
        result.append(buffer, static_cast<qsizetype>(sizeof(buffer) - stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? result : QByteArray();
}

}  // namespace

class TestCreateTar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ensure_utf8_locale(); }
    void hard_link_becomes_link_entry_data();
    void hard_link_becomes_link_entry();
    void header_holds_mode_owner_and_time();
    void pax_mtime_record_is_shortest_decimal();
    void stream_is_padded_and_wrapped_data();
    void stream_is_padded_and_wrapped();
};

void TestCreateTar::hard_link_becomes_link_entry_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("tar") << "tar";
    QTest::newRow("tbz2") << "tbz2";
}

void TestCreateTar::hard_link_becomes_link_entry()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    write_file(dir.filePath("S/a.txt"), "shared content");
    QCOMPARE(::link(QFile::encodeName(dir.filePath("S/a.txt")).constData(),
                    QFile::encodeName(dir.filePath("S/b.txt")).constData()),
             0);
    write_file(dir.filePath("S/c.txt"), "alone");
    const QString output = dir.filePath("out") + archive_extension(format);
    create_archive({dir.filePath("S")}, output, format);

    bool ok = false;
    const std::vector<TarItem> items = read_tar(output, &ok);
    QVERIFY(ok);
    QCOMPARE(items.size(), size_t(4));
    // The name listed first holds the data; the second names it and holds none.
    const TarItem* first = nullptr;
    const TarItem* second = nullptr;
    for (const TarItem& item : items) {
        if (item.name == "S/a.txt" || item.name == "S/b.txt")
            (first ? second : first) = &item;
    }
    QVERIFY(first && second);
    QCOMPARE(first->type, unsigned(AE_IFREG));
    QVERIFY(first->hard_link.isEmpty());
    QCOMPARE(first->content, QByteArray("shared content"));
    QCOMPARE(second->hard_link, first->name);
    QVERIFY(second->content.isEmpty());
    QCOMPARE(find_item(items, "S/c.txt")->content, QByteArray("alone"));
}

void TestCreateTar::header_holds_mode_owner_and_time()
{
    QTemporaryDir dir;
    write_file(dir.filePath("S/run.sh"), "#!/bin/sh\n");
    write_file(dir.filePath("S/old.txt"), "from 1975");
    QVERIFY(QDir().mkpath(dir.filePath("S/private")));
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath("S/run.sh")).constData(), 04751), 0);
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath("S/private")).constData(), 0700), 0);
    const qint64 old_time = QDateTime(QDate(1975, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    set_mtime(dir.filePath("S/old.txt"), old_time);

    const QString output = dir.filePath("out.tar");
    create_archive({dir.filePath("S")}, output, "tar");
    const std::vector<TarItem> items = read_tar(output);
    QCOMPARE(find_item(items, "S/run.sh")->permissions, 04751);
    QCOMPARE(find_item(items, "S/private/")->permissions, 0700);
    QCOMPARE(find_item(items, "S/private/")->type, unsigned(AE_IFDIR));
    // A time before 1980 is no problem for TAR.
    QCOMPARE(find_item(items, "S/old.txt")->mtime, old_time);

    // Owner ids and names as the system reports them.
    struct archive* reader = archive_read_new();
    archive_read_support_format_tar(reader);
    QCOMPARE(archive_read_open_filename(reader, QFile::encodeName(output).constData(), 10240), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    QCOMPARE(archive_read_next_header(reader, &entry), ARCHIVE_OK);
    QCOMPARE(archive_entry_uid(entry), la_int64_t(::getuid()));
    QCOMPARE(archive_entry_gid(entry), la_int64_t(::getgid()));
    if (const passwd* user = ::getpwuid(::getuid()))
        QCOMPARE(QByteArray(archive_entry_uname(entry)), QByteArray(user->pw_name));
    archive_read_free(reader);
}

void TestCreateTar::pax_mtime_record_is_shortest_decimal()
{
    QTemporaryDir dir;
    write_file(dir.filePath("half.txt"), "h");
    write_file(dir.filePath("fine.txt"), "f");
    set_mtime(dir.filePath("half.txt"), 1700000000, 500000000);
    // 1700000000.123456789 is not a double; the nearest one prints as 1700000000.1234567.
    set_mtime(dir.filePath("fine.txt"), 1700000000, 123456789);
    const QString output = dir.filePath("out.tar");
    create_archive({dir.filePath("half.txt"), dir.filePath("fine.txt")}, output, "tar");
    const QByteArray raw = read_bytes(output);
    QVERIFY(raw.contains(" mtime=1700000000.5\n"));
    QVERIFY(raw.contains(" mtime=1700000000.1234567\n"));
}

void TestCreateTar::stream_is_padded_and_wrapped_data()
{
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
    write_file(dir.filePath("S/a.bin"), QByteArray(30000, 'a'));
    write_file(dir.filePath("S/b.txt"), "b");
    const QString output = dir.filePath("out") + archive_extension(format);
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    create_archive({dir.filePath("S")}, output, format);
    const QByteArray raw = read_bytes(output);

    QByteArray tar = raw;
    if (format == "tgz" || format == "tar.gz") {
        QCOMPARE(raw.left(3), QByteArray("\x1f\x8b\x08"));
        const quint32 mtime =
            quint8(raw[4]) | quint8(raw[5]) << 8 | quint8(raw[6]) << 16 | quint32(quint8(raw[7])) << 24;
        QVERIFY(qint64(mtime) >= started - 1 && qint64(mtime) <= QDateTime::currentSecsSinceEpoch() + 1);
        QCOMPARE(int(quint8(raw[8])), 2);  // XFL: maximum compression
        tar = gunzip(raw);
    } else if (format != "tar") {
        QCOMPARE(raw.left(4), QByteArray("BZh9"));
        bool ok = false;
        QCOMPARE(read_tar(output, &ok).size(), size_t(3));
        QVERIFY(ok);
        if (!has_tool("bzip2"))
            return;
        const ToolResult plain = run_tool("bzip2", {"-k", "-d", output});
        QCOMPARE(plain.exit_code, 0);
        tar = read_bytes(output.left(output.lastIndexOf('.')) + (format == "tbz2" ? ".tar" : ""));
    }
    QVERIFY(!tar.isEmpty());
    QCOMPARE(tar.size() % 10240, 0);
    QCOMPARE(tar.mid(257, 6), QByteArray("ustar\0", 6));
    QVERIFY(tar.right(1024) == QByteArray(1024, '\0'));
}

QTEST_GUILESS_MAIN(TestCreateTar)
#include "test_create_tar.moc"
