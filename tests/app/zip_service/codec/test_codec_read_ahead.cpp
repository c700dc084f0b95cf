// The read-ahead thread between a decoder and the reader of its output: every byte arrives
// once and in order whatever the piece size, the source's error arrives after the bytes read
// before it (and again on every later take), and dropping it early neither hangs nor waits
// for the source's end.

#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/read_ahead.h"

#include <QTest>

#include <algorithm>
#include <limits>

using namespace zip_service::codec;

namespace {

std::uint8_t pattern_at(std::size_t position)
{
    return static_cast<std::uint8_t>(position * 7 + position / 251);
}

// Gives a pattern in reads of uneven sizes, then ends or throws.
class PatternSource : public ByteSource {
public:
    PatternSource(std::size_t size, bool fails) : size_(size), fails_(fails) { }
    std::size_t read(std::uint8_t* buf, std::size_t n) override
    {
        const std::size_t count = std::min({n, size_ - position_, std::size_t {1 + position_ % 777}});
        if (count == 0 && fails_)
            throw CodecError(CodecFault::Damaged, "broken stream");
        for (std::size_t i = 0; i < count; ++i)
            buf[i] = pattern_at(position_ + i);
        position_ += count;
        return count;
    }

private:
    std::size_t size_;
    bool fails_;
    std::size_t position_ = 0;
};

}  // namespace

class TestCodecReadAhead : public QObject {
    Q_OBJECT

private slots:
    void hands_on_every_byte_in_order_data();
    void hands_on_every_byte_in_order();
    void stops_early_without_waiting_for_the_end_data();
    void stops_early_without_waiting_for_the_end();
};

void TestCodecReadAhead::hands_on_every_byte_in_order_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fails");
    constexpr int piece = 1000;
    for (const bool fails : {false, true}) {
        const char* end = fails ? ", then an error" : "";
        QTest::addRow("empty%s", end) << 0 << fails;
        QTest::addRow("one byte%s", end) << 1 << fails;
        QTest::addRow("one piece%s", end) << piece << fails;
        QTest::addRow("three pieces and a bit%s", end) << 3 * piece + 5 << fails;
        QTest::addRow("many pieces%s", end) << 100 * piece << fails;
    }
}

// The caller keeps the last two pieces, as the TAR reader does, and the reader one more.
void TestCodecReadAhead::hands_on_every_byte_in_order()
{
    QFETCH(int, size);
    QFETCH(bool, fails);
    ReadAhead ahead(std::make_unique<PatternSource>(size, fails), 1000, 3);
    std::unique_ptr<ReadAhead::Piece> kept[2];
    std::size_t received = 0;
    QString error;
    try {
        for (int next = 0;; next = 1 - next) {
            ahead.give_back(std::move(kept[next]));
            kept[next] = ahead.take();
            if (kept[next]->size == 0)
                break;
            for (std::size_t i = 0; i < kept[next]->size; ++i, ++received)
                QCOMPARE(kept[next]->bytes()[i], pattern_at(received));
        }
    } catch (const CodecError& caught) {
        error = QString::fromUtf8(caught.what());
    }
    QCOMPARE(received, std::size_t(size));
    QCOMPARE(error, fails ? QStringLiteral("broken stream") : QString());
    // The end, or the error, again on every later take.
    if (fails)
        QVERIFY_THROWS_EXCEPTION(CodecError, ahead.take());
    else
        QCOMPARE(ahead.take()->size, std::size_t(0));
}

void TestCodecReadAhead::stops_early_without_waiting_for_the_end_data()
{
    QTest::addColumn<int>("taken");
    QTest::newRow("nothing taken") << 0;
    QTest::newRow("one piece kept") << 1;
    QTest::newRow("several given back") << 10;
}

// A source far longer than anyone reads: the destructor must not read it to its end.
void TestCodecReadAhead::stops_early_without_waiting_for_the_end()
{
    QFETCH(int, taken);
    auto ahead = std::make_unique<ReadAhead>(
        std::make_unique<PatternSource>(std::numeric_limits<std::size_t>::max(), false), 4096, 2);
    std::unique_ptr<ReadAhead::Piece> kept;
    for (int i = 0; i < taken; ++i) {
        ahead->give_back(std::move(kept));
        kept = ahead->take();
        QCOMPARE(kept->size, std::size_t(4096));
    }
    ahead.reset();
}

QTEST_GUILESS_MAIN(TestCodecReadAhead)
#include "test_codec_read_ahead.moc"
