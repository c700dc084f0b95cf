// How the encoders fail and stop: a sink that fails passes its error to the caller and is
// not called again, and an encoder dropped mid-stream finishes its jobs and writes nothing
// more. The sanitizer build runs these too, where a job that outlived what it uses shows.

#include "codec_fixtures.h"
#include "zip_service/codec/encoder.h"

#include <QTest>

using namespace codec_fixtures;

Q_DECLARE_METATYPE(codec_fixtures::Stream)

namespace {

// Takes bytes up to a limit, then refuses every write as a full disk would.
class FailingSink : public ByteSink {
public:
    explicit FailingSink(std::size_t limit) : limit_(limit) { }

    void write(const std::uint8_t* data, std::size_t n) override
    {
        ++calls_;
        if (failed_ || received_.size() + n > limit_) {
            failed_ = true;
            throw CodecError(CodecFault::Io, "sink full");
        }
        received_.append(reinterpret_cast<const char*>(data), qsizetype(n));
    }

    bool failed() const { return failed_; }
    int calls() const { return calls_; }
    const QByteArray& received() const { return received_; }

private:
    std::size_t limit_;
    QByteArray received_;
    bool failed_ = false;
    int calls_ = 0;
};

// Several blocks of every encoder: bzip2's up to 900 kB at level 9, Deflate's pieces 2 MiB and
// gzip members 4 MiB, of which more than the jobs in flight, so that some are written before
// an encoder is dropped.
const QByteArray& input(Stream stream)
{
    static const QByteArray data = payload(3 << 20, 21);
    static const QByteArray members = payload(17 << 20, 22);
    return stream == Stream::Bzip2 ? data : members;
}

int level_of(Stream stream)
{
    return stream == Stream::Bzip2 ? 9 : 6;
}

void add_streams_on_threads()
{
    QTest::addColumn<Stream>("stream");
    QTest::addColumn<unsigned>("threads");
    for (auto [name, stream] : {std::pair {"deflate", Stream::Deflate}, std::pair {"gzip", Stream::Gzip},
                                std::pair {"bzip2", Stream::Bzip2}}) {
        QTest::addRow("%s, one thread", name) << stream << 1u;
        QTest::addRow("%s, every core", name) << stream << 0u;
    }
}

}  // namespace

class TestCodecFailures : public QObject {
    Q_OBJECT

private slots:
    void failing_sink_reaches_the_caller_data() { add_streams_on_threads(); }
    void failing_sink_reaches_the_caller();
    void dropped_encoder_writes_nothing_more_data() { add_streams_on_threads(); }
    void dropped_encoder_writes_nothing_more();
};

void TestCodecFailures::failing_sink_reaches_the_caller()
{
    QFETCH(Stream, stream);
    QFETCH(unsigned, threads);
    for (std::size_t limit : {std::size_t {0}, std::size_t {100000}}) {
        FailingSink sink(limit);
        int calls_at_failure = -1;
        try {
            const std::unique_ptr<Encoder> encoder =
                make_test_encoder(stream, sink, EncoderOptions {level_of(stream), threads});
            try {
                const QByteArray& data = input(stream);
                for (qsizetype at = 0; at < data.size(); at += 65536)
                    encoder->write(reinterpret_cast<const std::uint8_t*>(data.constData() + at),
                                   std::size_t(std::min<qsizetype>(65536, data.size() - at)));
                encoder->finish();
                QFAIL("finished although the sink failed");
            } catch (const CodecError&) {
                calls_at_failure = sink.calls();
                throw;
            }
        } catch (const CodecError& e) {
            // The sink's own error, unchanged.
            QCOMPARE(e.fault(), CodecFault::Io);
            QCOMPARE(QByteArray(e.what()), QByteArray("sink full"));
        }
        QVERIFY(sink.failed());
        QVERIFY(sink.received().size() <= qsizetype(limit));
        // Dropping the encoder after the failure called the sink no more.
        if (calls_at_failure >= 0)
            QCOMPARE(sink.calls(), calls_at_failure);
    }
}

void TestCodecFailures::dropped_encoder_writes_nothing_more()
{
    QFETCH(Stream, stream);
    QFETCH(unsigned, threads);
    std::vector<std::uint8_t> out;
    VectorSink sink(out);
    const QByteArray& data = input(stream);
    auto encoder = make_test_encoder(stream, sink, EncoderOptions {level_of(stream), threads});
    encoder->write(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
    // Blocks are still being compressed: the drop waits for them, then nothing writes.
    encoder.reset();

    // What was written is where a whole stream of the same input begins: nothing at all when
    // the drop came before the first block was done, which on many cores it may. Every gzip
    // member starts with the same header, which holds the time the stream began.
    const Encoded whole = encode(stream, data, level_of(stream), threads);
    QByteArray written(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
    if (stream == Stream::Gzip && !written.isEmpty()) {
        QVERIFY(written.size() > 10);
        written.replace(written.left(10), whole.bytes.left(10));
    }
    QVERIFY(written.size() <= whole.bytes.size());
    QVERIFY(whole.bytes.startsWith(written));
}

QTEST_GUILESS_MAIN(TestCodecFailures)
#include "test_codec_failures.moc"
