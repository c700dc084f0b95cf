// What our parallel Deflate encoder writes, judged by our decoder, by zlib (in
// process and through Python), and by gzip and pigz; and how it compares in size.

#include "codec_fixtures.h"
#include "peer_tools.h"
#include "zip_service/codec/encoder.h"

#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using namespace codec_fixtures;

// Feeds generated data through encode and judges the streams by peers instead of by stored
// expected bytes. The round-trip rows compare a one-thread run with a run on every core, then hand
// the parallel stream to zlib. The gzip rows go through decode first and then through outside
// tools, and the last test sets sizes against gzip and zip. A missing tool ends the current row
// with QSKIP, so checks that need no tool come before that point.
class TestCodecEncode : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the one of the same name plus _data and runs it once per row.
    void deflate_round_trips_data();
    void deflate_round_trips();
    void gzip_is_accepted_by_peers_data();
    void gzip_is_accepted_by_peers();
    void sizes_match_single_threaded_tools();
};

namespace {

// The input of one piece of the Deflate encoder's stream.
constexpr qsizetype kPiece = 2 << 20;

QByteArray random_bytes(qsizetype size, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = char(rng());
    return out;
}

// Pieces of zeros that compress to a few hundred bytes each, every one ending in a few random
// bytes of its own, so that the pieces' streams end at different bits.
QByteArray zero_pieces(int pieces, qsizetype tail)
{
    QByteArray out;
    for (int i = 0; i < pieces; ++i)
        out += QByteArray(kPiece - i, '\0') + random_bytes(i, unsigned(i));
    return out + QByteArray(tail, '\0');
}

}  // namespace

void TestCodecEncode::deflate_round_trips_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QTest::newRow("empty") << QByteArray() << 6;
    QTest::newRow("one byte") << QByteArray("x") << 6;
    QTest::newRow("tiny") << payload(3000, 11) << 6;
    QTest::newRow("one piece exactly") << payload(kPiece, 12) << 6;
    QTest::newRow("one piece and one byte") << payload(kPiece + 1, 13) << 6;
    QTest::newRow("pieces and a part") << payload(5 * kPiece + 12345, 16) << 6;
    QTest::newRow("incompressible pieces") << random_bytes(3 * kPiece + 7, 17) << 6;
    QTest::newRow("several MB, level 1") << payload(5 << 20, 14) << 1;
    QTest::newRow("several MB, level 9") << payload(5 << 20, 14) << 9;
    QTest::newRow("several MB, stored") << payload(5 << 20, 15) << 0;
    QTest::newRow("long zero run") << QByteArray(3 << 20, '\0') << 6;
    QTest::newRow("zero pieces, last of one byte") << zero_pieces(12, 1) << 6;
    QTest::newRow("zero pieces, last a piece") << zero_pieces(9, kPiece) << 6;
}

// Raw Deflate as a ZIP entry holds it, one stream however many pieces: zlib and our own decoder
// inflate it to the input, the summary matches what zlib computes, and using every core changes
// not one byte.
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

    QVERIFY(zlib_raw_inflated(parallel.bytes) == data);
    auto ours = make_deflate_decoder(std::make_unique<ChunkedSource>(parallel.bytes, 100000),
                                     ExpectedData {crc_of(data), std::uint64_t(data.size())});
    const std::vector<std::uint8_t> decoded = read_all(*ours);
    QVERIFY(QByteArray(reinterpret_cast<const char*>(decoded.data()), qsizetype(decoded.size())) == data);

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
    // Byte 8 of a gzip header is the extra-flags field, where 2 marks the slowest, strongest
    // compression. The level 9 row must give 2 and the level 6 row 0.
    QCOMPARE(std::uint8_t(gz.bytes[8]), std::uint8_t(level == 9 ? 2 : 0));

    QVERIFY(decode(Compression::Gzip, gz.bytes) == data);
    if (!peer_tools::available("python3"))
        QSKIP("python3 is needed to judge the stream");
    auto python = peer_tools::python(
        "import sys,gzip; sys.stdout.buffer.write(gzip.decompress(sys.stdin.buffer.read()))", gz.bytes);
    QVERIFY2(python.exit_code == 0, python.err.constData());
    QVERIFY(python.out == data);
    for (const char* tool : {"gzip", "pigz"}) {
        // QSKIP leaves the whole function, so without gzip the pigz check does not run either.
        if (!peer_tools::available(tool))
            QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        auto check = peer_tools::run(tool, {"-dc"}, gz.bytes);
        QVERIFY2(check.exit_code == 0, check.err.constData());
        QVERIFY2(check.out == data, tool);
    }
}

// Pieces compressed apart may cost a little against one long stream: this keeps gzip members
// within 0.5 % of gzip -9 and Deflate pieces within 0.1 % of one libdeflate stream of the whole,
// on mixed data. Against zip -6, whose zlib does better than libdeflate's level 6 on the few
// words of payload(), the judge is a real file: a shared library, as large ZIP entries often
// are, where the pieces must not lose to it.
void TestCodecEncode::sizes_match_single_threaded_tools()
{
    const QByteArray data = payload(6 << 20, 31);
    DeflateCompressors compressors(6);
    const qsizetype whole6 = qsizetype(
        deflate_buffer({reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())}, compressors)
            .data.size());
    const qsizetype pieces6 = encode(Stream::Deflate, data, 6, 0).bytes.size();
    qInfo("level 6: pieces %lld, one libdeflate stream %lld", qlonglong(pieces6), qlonglong(whole6));
    QVERIFY(pieces6 <= whole6 * 1.001);

    if (!peer_tools::available("gzip") || !peer_tools::available("zip"))
        QSKIP("gzip and zip are needed");
    const qsizetype ours9 = encode(Stream::Gzip, data, 9, 0).bytes.size();
    const qsizetype gzip9 = peer_tools::run("gzip", {"-9", "-c", "-n"}, data).out.size();
    qInfo("level 9: ours %lld, gzip -9 %lld", qlonglong(ours9), qlonglong(gzip9));
    QVERIFY(ours9 <= gzip9 * 1.005);

    QFile library(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Core.so.6");
    if (!library.open(QIODevice::ReadOnly))
        QSKIP("Qt's core library is needed as a real file");
    const QByteArray real = library.readAll();
    QVERIFY(real.size() > 2 * kPiece);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("data"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(real);
    file.close();
    auto zipped = peer_tools::run("zip", {"-6", "-j", "-q", dir.filePath("data.zip"), file.fileName()});
    QCOMPARE(zipped.exit_code, 0);
    auto size =
        peer_tools::run("python3",
                        {"-c", "import sys,zipfile; print(zipfile.ZipFile(sys.argv[1]).infolist()[0].compress_size)",
                         dir.filePath("data.zip")});
    const qsizetype zip6 = size.out.trimmed().toLongLong();
    const qsizetype ours6 = encode(Stream::Deflate, real, 6, 0).bytes.size();
    qInfo("level 6, %s: ours %lld, zip -6 %lld", qPrintable(library.fileName()), qlonglong(ours6), qlonglong(zip6));
    QVERIFY(zip6 > 0);
    QVERIFY(ours6 <= zip6);
}

// Starts a QCoreApplication without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestCodecEncode)
#include "test_codec_encode.moc"
