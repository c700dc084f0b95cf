// Our bzip2 encoder writes one stream out of blocks compressed apart; bzip2,
// lbzip2, Python and libarchive must all read it as the input, and it must be
// as small as bzip2 -9 makes it.

#include "codec_fixtures.h"
#include "peer_tools.h"

#include <QTemporaryDir>
#include <QTest>

using namespace codec_fixtures;

namespace {

// Runs of four equal bytes grow by a quarter in bzip2's first step, the most
// any input grows, so blocks fill long before the input reaches the block size.
QByteArray four_byte_runs(qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    for (int i = 0; out.size() < size; ++i)
        out.append(4, char(i % 251));
    out.truncate(size);
    return out;
}

}  // namespace

class TestCodecBzip2Encode : public QObject {
    Q_OBJECT

private slots:
    void writes_one_valid_stream_data();
    void writes_one_valid_stream();
    void libarchive_reads_a_compressed_tar();
    void size_matches_bzip2();
};

void TestCodecBzip2Encode::writes_one_valid_stream_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QTest::newRow("empty") << QByteArray() << 9;
    QTest::newRow("tiny") << payload(3000, 41) << 9;
    QTest::newRow("several blocks of mixed data") << payload(4 << 20, 42) << 9;
    QTest::newRow("several small blocks") << payload(1 << 20, 43) << 1;
    QTest::newRow("runs that grow in the first step") << four_byte_runs(3 << 20) << 9;
    QTest::newRow("zeros that shrink in the first step") << QByteArray(12 << 20, '\0') << 1;
}

void TestCodecBzip2Encode::writes_one_valid_stream()
{
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    const Encoded serial = encode(Stream::Bzip2, data, level, 1);
    const Encoded parallel = encode(Stream::Bzip2, data, level, 0, 65521);
    QVERIFY(serial.bytes == parallel.bytes);
    QCOMPARE(parallel.summary.crc32, crc_of(data));
    QCOMPARE(parallel.summary.uncompressed_size, std::uint64_t(data.size()));
    QCOMPARE(parallel.summary.compressed_size, std::uint64_t(parallel.bytes.size()));
    QVERIFY(parallel.bytes.startsWith("BZh" + QByteArray::number(level)));

    QVERIFY(decode(Compression::Bzip2, parallel.bytes) == data);
    // One decompressor object reads exactly one stream and must end at the last byte.
    if (!peer_tools::available("python3"))
        QSKIP("python3 is needed to judge the stream");
    auto python =
        peer_tools::python("import sys,bz2; d=bz2.BZ2Decompressor(); out=d.decompress(sys.stdin.buffer.read());"
                           "assert d.eof and not d.unused_data; sys.stdout.buffer.write(out)",
                           parallel.bytes);
    QVERIFY2(python.exit_code == 0, python.err.constData());
    QVERIFY(python.out == data);
    for (const char* tool : {"bzip2", "lbzip2"}) {
        if (!peer_tools::available(tool))
            QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        auto test = peer_tools::run(tool, {"-t"}, parallel.bytes);
        QVERIFY2(test.exit_code == 0, test.err.constData());
        auto out = peer_tools::run(tool, {"-dc"}, parallel.bytes);
        QVERIFY2(out.out == data, tool);
    }
}

void TestCodecBzip2Encode::libarchive_reads_a_compressed_tar()
{
    if (!peer_tools::available("bsdtar") || !peer_tools::available("tar"))
        QSKIP("bsdtar and tar are needed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray content = payload(2 << 20, 44);
    QFile file(dir.filePath("content.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    auto tar = peer_tools::run("tar", {"-cf", "-", "-C", dir.path(), "content.bin"});
    QCOMPARE(tar.exit_code, 0);
    const QByteArray bz = encode(Stream::Bzip2, tar.out, 9, 0).bytes;
    auto list = peer_tools::run("bsdtar", {"-tf", "-"}, bz);
    QVERIFY2(list.exit_code == 0, list.err.constData());
    QCOMPARE(QString::fromUtf8(list.out).trimmed(), QString("content.bin"));
    auto extracted = peer_tools::run("bsdtar", {"-xOf", "-"}, bz);
    QVERIFY(extracted.out == content);
}

// Chunks stop a little short of bzip2's block limit; the cost must stay under 1%.
void TestCodecBzip2Encode::size_matches_bzip2()
{
    if (!peer_tools::available("bzip2"))
        QSKIP("bzip2 is needed");
    const QByteArray data = payload(6 << 20, 45);
    const qsizetype ours = encode(Stream::Bzip2, data, 9, 0).bytes.size();
    const qsizetype theirs = peer_tools::run("bzip2", {"-9", "-c"}, data).out.size();
    qInfo("bzip2 -9: ours %lld, bzip2 %lld", qlonglong(ours), qlonglong(theirs));
    QVERIFY(theirs > 0);
    QVERIFY(ours <= theirs * 1.01);
}

QTEST_GUILESS_MAIN(TestCodecBzip2Encode)
#include "test_codec_bzip2_encode.moc"
