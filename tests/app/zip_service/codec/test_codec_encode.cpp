// What our parallel Deflate encoder writes, judged by our decoder, by zlib
// through Python, and by gzip and pigz; and how it compares in size.

#include "codec_fixtures.h"
#include "peer_tools.h"
#include "zip_service/codec/encoder.h"

#include <QTemporaryDir>
#include <QTest>

using namespace codec_fixtures;

class TestCodecEncode : public QObject {
    Q_OBJECT

private slots:
    void deflate_round_trips_data();
    void deflate_round_trips();
    void gzip_is_accepted_by_peers_data();
    void gzip_is_accepted_by_peers();
    void sizes_match_single_threaded_tools();
};

void TestCodecEncode::deflate_round_trips_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QTest::newRow("empty") << QByteArray() << 6;
    QTest::newRow("tiny") << payload(3000, 11) << 6;
    QTest::newRow("one block exactly") << payload(256 * 1024, 12) << 9;
    QTest::newRow("block and one byte") << payload(256 * 1024 + 1, 13) << 1;
    QTest::newRow("several MB, level 1") << payload(5 << 20, 14) << 1;
    QTest::newRow("several MB, level 9") << payload(5 << 20, 14) << 9;
    QTest::newRow("several MB, stored") << payload(1 << 20, 15) << 0;
    QTest::newRow("long zero run") << QByteArray(3 << 20, '\0') << 6;
}

// Raw Deflate as a ZIP entry holds it: zlib inflates it to the input, the
// summary matches what zlib computes, and using every core changes not one byte.
void TestCodecEncode::deflate_round_trips()
{
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    const Encoded serial = encode(Stream::Deflate, data, level, 1);
    const Encoded parallel = encode(Stream::Deflate, data, level, 0, 77777);
    QVERIFY(serial.bytes == parallel.bytes);
    QCOMPARE(parallel.summary.crc32, crc_of(data));
    QCOMPARE(parallel.summary.uncompressed_size, std::uint64_t(data.size()));
    QCOMPARE(parallel.summary.compressed_size, std::uint64_t(parallel.bytes.size()));

    if (!peer_tools::available("python3"))
        QSKIP("python3 is needed to judge the stream");
    auto zlib =
        peer_tools::python("import sys,zlib; d=zlib.decompressobj(-15); out=d.decompress(sys.stdin.buffer.read());"
                           "assert d.eof and not d.unused_data; sys.stdout.buffer.write(out)",
                           parallel.bytes);
    QVERIFY2(zlib.exit_code == 0, zlib.err.constData());
    QVERIFY(zlib.out == data);
}

void TestCodecEncode::gzip_is_accepted_by_peers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QTest::newRow("empty") << QByteArray() << 9;
    QTest::newRow("tiny") << payload(2000, 21) << 9;
    QTest::newRow("one member exactly") << payload(4 << 20, 22) << 6;
    QTest::newRow("members and a part") << payload((9 << 20) + 1, 23) << 9;
}

void TestCodecEncode::gzip_is_accepted_by_peers()
{
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    const Encoded gz = encode(Stream::Gzip, data, level, 0);
    QCOMPARE(gz.summary.compressed_size, std::uint64_t(gz.bytes.size()));
    QCOMPARE(std::uint8_t(gz.bytes[8]), std::uint8_t(level == 9 ? 2 : 0));

    QVERIFY(decode(Compression::Gzip, gz.bytes) == data);
    if (!peer_tools::available("python3"))
        QSKIP("python3 is needed to judge the stream");
    auto python = peer_tools::python(
        "import sys,gzip; sys.stdout.buffer.write(gzip.decompress(sys.stdin.buffer.read()))", gz.bytes);
    QVERIFY2(python.exit_code == 0, python.err.constData());
    QVERIFY(python.out == data);
    for (const char* tool : {"gzip", "pigz"}) {
        if (!peer_tools::available(tool))
            QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        auto check = peer_tools::run(tool, {"-dc"}, gz.bytes);
        QVERIFY2(check.exit_code == 0, check.err.constData());
        QVERIFY2(check.out == data, tool);
    }
}

// Blocks compressed apart may cost a little against one long stream; this
// keeps the cost within 0.5% of gzip -9 and 1% of zip -6 on mixed data.
void TestCodecEncode::sizes_match_single_threaded_tools()
{
    if (!peer_tools::available("gzip") || !peer_tools::available("zip"))
        QSKIP("gzip and zip are needed");
    const QByteArray data = payload(6 << 20, 31);
    const qsizetype ours9 = encode(Stream::Gzip, data, 9, 0).bytes.size();
    const qsizetype gzip9 = peer_tools::run("gzip", {"-9", "-c", "-n"}, data).out.size();
    qInfo("level 9: ours %lld, gzip -9 %lld", qlonglong(ours9), qlonglong(gzip9));
    QVERIFY(ours9 <= gzip9 * 1.005);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("data"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    auto zipped = peer_tools::run("zip", {"-6", "-j", "-q", dir.filePath("data.zip"), file.fileName()});
    QCOMPARE(zipped.exit_code, 0);
    auto size =
        peer_tools::run("python3",
                        {"-c", "import sys,zipfile; print(zipfile.ZipFile(sys.argv[1]).infolist()[0].compress_size)",
                         dir.filePath("data.zip")});
    const qsizetype zip6 = size.out.trimmed().toLongLong();
    const qsizetype ours6 = encode(Stream::Deflate, data, 6, 0).bytes.size();
    qInfo("level 6: ours %lld, zip -6 %lld", qlonglong(ours6), qlonglong(zip6));
    QVERIFY(zip6 > 0);
    QVERIFY(ours6 <= zip6 * 1.01);
}

QTEST_GUILESS_MAIN(TestCodecEncode)
#include "test_codec_encode.moc"
