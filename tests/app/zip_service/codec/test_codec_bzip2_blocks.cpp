// The bzip2 block decoder against libbz2 on exactly the same bits: every block libbz2 writes
// decodes to its input, and a damaged block (bits flipped anywhere, from the header fields to
// the last code; the block cut short or run on) is refused where libbz2 refuses it and gives
// libbz2's bytes where libbz2 takes it.

#include "bzip2_bits.h"
#include "bzip2_block_decoder.h"
#include "bzip2_scratch.h"

#include <QRandomGenerator>
#include <QTest>

#include <bzlib.h>

#include <vector>

using namespace zip_service::codec;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kLevel = 9;
// A damaged block may promise far more data than its input held; past this much both decoders'
// answers count as "longer".
constexpr std::size_t kMost = std::size_t {2} << 20;

Bytes bytes_of(const QByteArray& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes noise(std::size_t size, quint32 seed, unsigned range = 256)
{
    Bytes data(size);
    QRandomGenerator random(seed);
    for (std::uint8_t& byte : data)
        byte = static_cast<std::uint8_t>(random.bounded(range));
    return data;
}

Bytes runs(std::initializer_list<std::pair<std::uint8_t, int>> spans)
{
    Bytes data;
    for (const auto& [byte, count] : spans)
        data.insert(data.end(), static_cast<std::size_t>(count), byte);
    return data;
}

// libbz2's one-block stream of data, and the bits of its block.
Bzip2Segment compress_block(const Bytes& data)
{
    Bytes stream(data.size() + data.size() / 50 + 1024);
    auto length = static_cast<unsigned>(stream.size());
    const int ret = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(stream.data()), &length,
                                             const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                             static_cast<unsigned>(data.size()), kLevel, 0, 0);
    if (ret != BZ_OK)
        qFatal("libbz2 could not compress");
    stream.resize(length);
    // The end marker stands in the last 48 + 32 + 7 bits.
    const std::uint64_t total = std::uint64_t {length} * 8;
    for (std::uint64_t bit = total - 48 - 32 - 7; bit + 48 + 32 <= total; ++bit) {
        if (bzip2_bits::peek(stream.data(), stream.size(), bit, 48) == bzip2_bits::END_MAGIC)
            return {stream, 32, bit - 32};
    }
    qFatal("no end marker");
}

struct Result {
    enum class Kind { Refused, Longer, Data } kind = Kind::Refused;
    Bytes data;
    bool operator==(const Result&) const = default;
};

QString verdict(const Result& result)
{
    switch (result.kind) {
    case Result::Kind::Refused:
        return QStringLiteral("refused");
    case Result::Kind::Longer:
        return QStringLiteral("longer");
    case Result::Kind::Data:
        break;
    }
    return QStringLiteral("%1 bytes").arg(result.data.size());
}

// What libbz2 makes of a segment as the block of a stream of its own, ended by a marker that
// carries the block header's CRC, as the decoder's fallback gives it.
Result reference(const Bzip2Segment& segment)
{
    Bytes stream;
    VectorSink sink(stream);
    bzip2_bits::BitWriter bits(sink);
    bits.put_stream_header(kLevel);
    bits.put_bits(segment.bytes.data(), segment.skip, segment.count);
    const std::uint32_t crc = segment.count >= 80
        ? static_cast<std::uint32_t>(
              bzip2_bits::peek(segment.bytes.data(), segment.bytes.size(), segment.skip + 48, 32))
        : 0;
    bits.put_stream_end(crc);
    Result result;
    result.data.resize(kMost);
    auto length = static_cast<unsigned>(result.data.size());
    const int ret =
        BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(result.data.data()), &length,
                                   reinterpret_cast<char*>(stream.data()), static_cast<unsigned>(stream.size()), 0, 0);
    result.data.resize(ret == BZ_OK ? length : 0);
    result.kind = ret == BZ_OK   ? Result::Kind::Data
        : ret == BZ_OUTBUFF_FULL ? Result::Kind::Longer
                                 : Result::Kind::Refused;
    return result;
}

Result ours(const Bzip2Segment& segment, Bzip2Scratch& scratch)
{
    Bzip2Block block = decode_bzip2_block(kLevel, segment, kMost + 1, {}, &scratch);
    Result result;
    if (block.ok)
        result.kind = block.rest || block.head.size() > kMost ? Result::Kind::Longer : Result::Kind::Data;
    if (result.kind == Result::Kind::Data)
        result.data = std::move(block.head);
    return result;
}

}  // namespace

class TestCodecBzip2Blocks : public QObject {
    Q_OBJECT

private slots:
    void whole_blocks_data();
    void whole_blocks();
    void damaged_blocks_data();
    void damaged_blocks();
};

void TestCodecBzip2Blocks::whole_blocks_data()
{
    QTest::addColumn<QByteArray>("data");
    const auto row = [](const char* name, const Bytes& data) {
        QTest::newRow(name) << QByteArray(reinterpret_cast<const char*>(data.data()),
                                          static_cast<qsizetype>(data.size()));
    };
    row("one byte", {'x'});
    row("text", bytes_of("a few words, a few words, and a few more words to compress"));
    Bytes every;
    for (int i = 0; i < 256 * 3; ++i)
        every.push_back(static_cast<std::uint8_t>(i * 7));
    row("every byte value", every);
    row("two symbols", noise(100000, 3, 2));
    // Runs of the first step: three stay, four and more take a count, 255 is the longest.
    row("runs of 3, 4, 5", runs({{'a', 3}, {'b', 4}, {'c', 5}, {'a', 3}}));
    row("a run of 4 at the end", runs({{'a', 1}, {'b', 4}}));
    row("runs of 255 and 256", runs({{'z', 255}, {'y', 256}, {'z', 1}}));
    row("one byte repeated", runs({{0, 800000}}));
    row("noise", noise(300000, 11));
    row("noise of 16 values", noise(300000, 12, 16));
    Bytes periodic;
    for (int i = 0; i < 200000; ++i)
        periodic.push_back(static_cast<std::uint8_t>("abcdefg"[i % 7]));
    row("period 7", periodic);
    Bytes pairs;
    for (int i = 0; i < 200000; ++i)
        pairs.push_back(static_cast<std::uint8_t>(i % 2));
    row("period 2", pairs);
    Bytes long_period = noise(4099, 5);
    while (long_period.size() < 850000)
        long_period.insert(long_period.end(), long_period.begin(), long_period.begin() + 4099);
    row("period 4099, nearly a full block", long_period);
}

void TestCodecBzip2Blocks::whole_blocks()
{
    QFETCH(QByteArray, data);
    const Bytes input(data.begin(), data.end());
    Bzip2Block block = decode_bzip2_block(kLevel, compress_block(input), input.size() + 1);
    QVERIFY(block.ok);
    QVERIFY(!block.rest);
    QCOMPARE(block.head.size(), input.size());
    QVERIFY(block.head == input);
}

void TestCodecBzip2Blocks::damaged_blocks_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("text") << QByteArray("a few words, a few words, and a few more words to compress, twice over");
    QTest::newRow("runs") << QByteArray(300, 'a') + QByteArray(5, 'b') + QByteArray(4, 'c');
    Bytes mixed = noise(3000, 21, 40);
    QTest::newRow("noise of 40 values") << QByteArray(reinterpret_cast<const char*>(mixed.data()),
                                                      static_cast<qsizetype>(mixed.size()));
}

// Flips one to three bits of the block, or moves its end, in many ways, and asks both decoders.
void TestCodecBzip2Blocks::damaged_blocks()
{
    QFETCH(QByteArray, data);
    const Bzip2Segment whole = compress_block(Bytes(data.begin(), data.end()));
    QRandomGenerator random(77);
    Bzip2Scratch scratch;
    int refused = 0;
    int taken = 0;
    for (int round = 0; round < 3000; ++round) {
        Bzip2Segment damaged = whole;
        if (round % 10 == 9) {
            // The end moved: cut short or run on into the end marker.
            const int shift = static_cast<int>(random.bounded(33)) - 16;
            damaged.count = static_cast<std::uint64_t>(static_cast<std::int64_t>(whole.count) + shift);
        } else {
            const int flips = 1 + static_cast<int>(random.bounded(3));
            for (int i = 0; i < flips; ++i) {
                // The header fields get their share: the first 200 bits are a third of the flips.
                const std::uint64_t span =
                    random.bounded(3) == 0 ? std::min<std::uint64_t>(200, whole.count) : whole.count;
                const std::uint64_t bit = damaged.skip + random.bounded(static_cast<quint32>(span));
                damaged.bytes[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
            }
        }
        const Result theirs = reference(damaged);
        const Result mine = ours(damaged, scratch);
        QVERIFY2(
            mine == theirs,
            qPrintable(QStringLiteral("round %1: libbz2 %2, ours %3").arg(round).arg(verdict(theirs), verdict(mine))));
        (theirs.kind == Result::Kind::Data ? taken : refused)++;
    }
    QVERIFY(refused > 0);
    QVERIFY(taken > 0);
}

QTEST_GUILESS_MAIN(TestCodecBzip2Blocks)
#include "test_codec_bzip2_blocks.moc"
