// How raw Deflate streams compressed apart become one stream: a piece may end at any bit and
// have one or more blocks before its last, and the next piece must still follow it soundly; a
// piece that does not give back exactly its input is refused before anything is written.

#include "codec_fixtures.h"
#include "deflate_join.h"
#include "zip_service/codec/encoder.h"

#include <QTest>

#include <random>
#include <set>

using namespace codec_fixtures;

namespace {

std::span<const std::uint8_t> bytes_of(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())};
}

QByteArray as_bytes(const std::vector<std::uint8_t>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

// A run of zeros, which is one short block, ending in a few random bytes that move the bit
// where the stream ends.
QByteArray zeros_then_noise(qsizetype zeros, int noise)
{
    std::mt19937 rng {unsigned(noise)};
    QByteArray data(zeros, '\0');
    for (int i = 0; i < noise; ++i)
        data.append(char(rng()));
    return data;
}

}  // namespace

class TestCodecDeflateJoin : public QObject {
    Q_OBJECT

private slots:
    void pieces_make_one_stream();
    void wrong_piece_refused_data();
    void wrong_piece_refused();
};

// Pieces of every ending one after another, the last as libdeflate wrote it: zlib and our own
// decoder read the whole as one stream that gives back every input in order. What each join
// adds tells how its piece ended (nothing on a byte boundary; four bytes when the stored
// block's header fits in the last byte; five when it does not), and all three must be met.
void TestCodecDeflateJoin::pieces_make_one_stream()
{
    QList<QByteArray> inputs;
    for (int noise = 0; noise < 48; ++noise)
        inputs << zeros_then_noise(4096, noise);
    // Pieces of several blocks, whose last block's header lies deep inside them.
    inputs << payload(1 << 20, 3) << payload(700000, 4) << QByteArray() << QByteArray("x");

    DeflateCompressors compressors(6);
    DeflateWalkers walkers;
    QByteArray stream, expected;
    std::set<std::size_t> added;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const QByteArray& input = inputs[i];
        std::vector<std::uint8_t> piece = deflate_buffer(bytes_of(input), compressors).data;
        const std::size_t compressed = piece.size();
        if (i + 1 < inputs.size()) {
            make_joinable(walkers, piece, bytes_of(input));
            added.insert(piece.size() - compressed);
        }
        stream += as_bytes(piece);
        expected += input;
    }
    QCOMPARE(added, (std::set<std::size_t> {0, 4, 5}));

    QVERIFY(zlib_raw_inflated(stream) == expected);
    auto ours = make_deflate_decoder(std::make_unique<ChunkedSource>(stream, 4096),
                                     ExpectedData {crc_of(expected), std::uint64_t(expected.size())});
    QVERIFY(as_bytes(read_all(*ours)) == expected);
}

void TestCodecDeflateJoin::wrong_piece_refused_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("input");
    const QByteArray data = payload(300000, 7);
    DeflateCompressors compressors(6);
    const QByteArray good = as_bytes(deflate_buffer(bytes_of(data), compressors).data);
    QByteArray other = data;
    other[200000] = char(other[200000] ^ 1);
    QByteArray flipped = good;
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x10);

    QTest::newRow("another input") << good << other;
    QTest::newRow("input longer than the stream gives") << good << data + "x";
    QTest::newRow("input shorter than the stream gives") << good << data.chopped(1);
    QTest::newRow("stream cut short") << good.chopped(1) << data;
    QTest::newRow("bytes after the stream") << good + '\0' << data;
    QTest::newRow("damaged stream") << flipped << data;
}

void TestCodecDeflateJoin::wrong_piece_refused()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, input);
    DeflateWalkers walkers;
    std::vector<std::uint8_t> piece(stream.begin(), stream.end());
    try {
        make_joinable(walkers, piece, bytes_of(input));
        QFAIL("a piece that does not give back its input was taken");
    } catch (const CodecError& e) {
        QCOMPARE(e.fault(), CodecFault::Failed);
    }
    // Nothing was joined, and the walkers still walk a sound piece after the refusal.
    QVERIFY(as_bytes(piece) == stream);
    const QByteArray sound("sound");
    DeflateCompressors compressors(6);
    std::vector<std::uint8_t> next = deflate_buffer(bytes_of(sound), compressors).data;
    make_joinable(walkers, next, bytes_of(sound));
}

QTEST_GUILESS_MAIN(TestCodecDeflateJoin)
#include "test_codec_deflate_join.moc"
