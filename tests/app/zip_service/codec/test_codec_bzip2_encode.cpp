// Our bzip2 encoder writes one stream out of blocks compressed apart; bzip2,
// lbzip2, Python and libarchive must all read it as the input, and it must be
// as small as bzip2 -9 makes it.

#include "bzip2_bwt.h"
#include "bzip2_huffman.h"
#include "codec_fixtures.h"
#include "peer_tools.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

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

// Runs of exactly length bytes, each of a byte other than the run before.
QByteArray runs_of(int length, qsizetype size)
{
    QByteArray out;
    out.reserve(size + length);
    for (int i = 0; out.size() < size; ++i)
        out.append(length, char(i % 251));
    out.truncate(size);
    return out;
}

QByteArray repeated(const QByteArray& period, qsizetype size)
{
    QByteArray out;
    out.reserve(size + period.size());
    while (out.size() < size)
        out.append(period);
    out.truncate(size);
    return out;
}

QByteArray random_bytes(qsizetype size, unsigned seed, unsigned symbols = 256)
{
    std::mt19937 rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = char(rng() % symbols);
    return out;
}

// Input that bzip2's first step makes coded bytes long at level 1 (limit 99,981): runs of
// four (five bytes each once coded) and single bytes that no run touches.
QByteArray coded_to(qsizetype coded)
{
    QByteArray out;
    for (int i = 0; coded >= 5; ++i, coded -= 5)
        out.append(4, char(i % 200));
    for (int i = 0; i < coded; ++i)
        out.append(char(201 + i));
    return out;
}

// libbz2 itself, which must give exactly the input back.
std::optional<QByteArray> libbz2_decode(const QByteArray& stream, qsizetype expected)
{
    QByteArray out(expected + 1, '\0');
    auto length = unsigned(out.size());
    if (BZ2_bzBuffToBuffDecompress(out.data(), &length, const_cast<char*>(stream.constData()), unsigned(stream.size()),
                                   0, 0) != BZ_OK)
        return std::nullopt;
    out.truncate(length);
    return out;
}

// Block markers at any bit; in streams this small one turning up by chance is beyond belief.
int block_count(const QByteArray& stream)
{
    std::uint64_t window = 0;
    int count = 0;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            window = (window << 1 | ((std::uint8_t(stream[i]) >> bit) & 1)) & 0xffffffffffffULL;
            count += window == 0x314159265359ULL;
        }
    }
    return count;
}

// The last column of the sorted rotations as a plain sort finds it.
QByteArray naive_bwt(const QByteArray& s)
{
    const qsizetype n = s.size();
    std::vector<qsizetype> rows(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        rows[std::size_t(i)] = i;
    std::sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype k = 0; k < n; ++k) {
            const auto x = std::uint8_t(s[(a + k) % n]), y = std::uint8_t(s[(b + k) % n]);
            if (x != y)
                return x < y;
        }
        return false;
    });
    QByteArray last;
    for (qsizetype row : rows)
        last.append(s[(row + n - 1) % n]);
    return last;
}

}  // namespace

class TestCodecBzip2Encode : public QObject {
    Q_OBJECT

private slots:
    void writes_one_valid_stream_data();
    void writes_one_valid_stream();
    void libarchive_reads_a_compressed_tar();
    void size_matches_bzip2();
    void hard_inputs_decode_data();
    void hard_inputs_decode();
    void transform_sorts_rotations_data();
    void transform_sorts_rotations();
    void code_lengths_stay_complete_and_short_data();
    void code_lengths_stay_complete_and_short();
    void peers_accept_an_archive_on_disk_data();
    void peers_accept_an_archive_on_disk();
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

// Inputs that a block encoder gets wrong first, each decoded by libbz2 and by our own
// decoders, serial and parallel. blocks, where not -1, is how many blocks the input must
// make: the first step's accounting decides where a block ends.
void TestCodecBzip2Encode::hard_inputs_decode_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("blocks");
    QTest::newRow("empty") << QByteArray() << 9 << 0;
    QTest::newRow("one byte") << QByteArray("x") << 9 << 1;
    QTest::newRow("two bytes") << QByteArray("ba") << 9 << 1;
    QTest::newRow("all one byte") << QByteArray(5 << 20, 'a') << 9 << -1;
    QTest::newRow("all one byte, level 1") << QByteArray(3 << 20, '\xff') << 1 << -1;
    for (int length : {3, 4, 5, 255, 256, 259})
        QTest::addRow("runs of %d", length) << runs_of(length, 1500000) << 9 << -1;
    QTest::newRow("at the block limit") << coded_to(99981) << 1 << 1;
    QTest::newRow("one byte past the limit") << coded_to(99982) << 1 << 2;
    // At 99,978 coded bytes a run of four would end at 99,983 with its count: three of its
    // bytes fit, the fourth starts the next block.
    QTest::newRow("a run's count past the limit") << coded_to(99978) + QByteArray(4, 'w') << 1 << 2;
    QTest::newRow("all 256 byte values") << random_bytes(1 << 20, 7) << 9 << -1;
    QTest::newRow("every byte value once") << repeated(random_bytes(256, 3), 256) << 9 << 1;
    QTest::newRow("two symbols") << random_bytes(1 << 20, 8, 2) << 9 << -1;
    QTest::newRow("incompressible") << random_bytes(2 << 20, 9) << 9 << -1;
    QTest::newRow("period 2") << repeated("ab", 2 << 20) << 9 << -1;
    QTest::newRow("period 7") << repeated("abacabd", 2 << 20) << 9 << -1;
    QTest::newRow("period 7, a power within one block") << repeated("zabacab", 7 * 14283) << 1 << 1;
    QTest::newRow("large period") << repeated(random_bytes(10007, 10), 3 << 20) << 9 << -1;
    QTest::newRow("large period, a power within one block") << repeated(random_bytes(9091, 11), 9091 * 10) << 1 << 1;
    QTest::newRow("rotations tie but one") << QByteArray(1 << 20, 'q') + "p" << 9 << -1;
    QTest::newRow("least rotation at the end") << repeated("bbbc", 99000) + "a" << 1 << 1;
    QTest::newRow("text") << payload(3 << 20, 12) << 9 << -1;
}

void TestCodecBzip2Encode::hard_inputs_decode()
{
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    QFETCH(int, blocks);
    const Encoded ours = encode(Stream::Bzip2, data, level, 0, 65521);
    if (blocks >= 0)
        QCOMPARE(block_count(ours.bytes), blocks);
    const std::optional<QByteArray> theirs = libbz2_decode(ours.bytes, data.size());
    QVERIFY2(theirs.has_value(), "libbz2 refused the stream");
    QVERIFY(*theirs == data);
    QVERIFY(decode(Compression::Bzip2, ours.bytes, 1 << 20, 65536, {.threads = 1}) == data);
    QVERIFY(decode(Compression::Bzip2, ours.bytes, 1 << 20, 65536, {.threads = 4}) == data);
}

// Against a plain sort of the rotations, on strings where suffix order and rotation order
// part: short ones over two or three letters, which are full of powers and borders.
void TestCodecBzip2Encode::transform_sorts_rotations_data()
{
    QTest::addColumn<QByteArray>("block");
    for (const char* s : {"a", "ab", "ba", "aa", "abab", "baba", "aab", "aba", "banana", "mississippi", "abcabcabc",
                          "cabcabcab", "aaaaaaab", "baaaaaaa", "abaabaab"})
        QTest::newRow(s) << QByteArray(s);
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        const unsigned letters = 1 + rng() % 3;
        QByteArray s;
        for (unsigned n = 1 + rng() % 24; n > 0; --n)
            s.append(char('a' + rng() % letters));
        // Every third a power of what came out.
        if (i % 3 == 0)
            s = repeated(s, s.size() * (2 + rng() % 3));
        QTest::addRow("random %d: %s", i, s.constData()) << s;
    }
}

void TestCodecBzip2Encode::transform_sorts_rotations()
{
    QFETCH(QByteArray, block);
    const qsizetype n = block.size();
    std::vector<std::uint8_t> bytes(block.begin(), block.end());
    std::vector<std::int32_t> suffixes(bytes.size());
    std::vector<std::uint8_t> last(bytes.size());
    const auto least = *std::min_element(bytes.begin(), bytes.end());
    const std::uint32_t origin = rotation_bwt(bytes, least, suffixes, last.data());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(last.data()), n), naive_bwt(block));
    // The row given must hold the block itself: the rotation whose last byte is there, read
    // back through the sorted first column, is the block.
    QVERIFY(origin < std::uint32_t(n));
    QByteArray first = naive_bwt(block);
    std::sort(first.begin(), first.end());
    std::vector<std::uint32_t> next(static_cast<std::size_t>(n));
    std::array<std::uint32_t, 257> start {};
    for (std::uint8_t c : last)
        ++start[c + 1];
    for (int c = 0; c < 256; ++c)
        start[c + 1] += start[c];
    for (qsizetype row = 0; row < n; ++row)
        next[start[last[std::size_t(row)]]++] = std::uint32_t(row);
    QByteArray decoded;
    for (std::uint32_t row = next[origin]; decoded.size() < n; row = next[row])
        decoded.append(char(last[row]));
    QCOMPARE(decoded, block);
}

// Lengths beyond 17 come from frequencies that grow like Fibonacci's numbers; whatever comes
// in, the code must fill the tree exactly (decoders such as lbzip2 refuse a gap) and stay
// within libbz2's limit.
void TestCodecBzip2Encode::code_lengths_stay_complete_and_short_data()
{
    QTest::addColumn<std::vector<std::uint32_t>>("freq");
    std::vector<std::uint32_t> fibonacci(40);
    fibonacci[0] = fibonacci[1] = 1;
    for (std::size_t i = 2; i < fibonacci.size(); ++i)
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    QTest::newRow("Fibonacci") << fibonacci;
    std::vector<std::uint32_t> skewed(258, 0);
    for (std::size_t i = 0; i < 30; ++i)
        skewed[i] = 1u << (29 - i);
    QTest::newRow("powers of two, the rest unused") << skewed;
    QTest::newRow("nothing used") << std::vector<std::uint32_t>(258, 0);
    QTest::newRow("one symbol used") << std::vector<std::uint32_t> {0, 900000, 0};
    QTest::newRow("even") << std::vector<std::uint32_t>(258, 3500);
}

void TestCodecBzip2Encode::code_lengths_stay_complete_and_short()
{
    QFETCH(std::vector<std::uint32_t>, freq);
    std::vector<std::uint8_t> lengths(freq.size());
    bzip2_huffman::code_lengths(freq, bzip2_huffman::MAX_CODE_LENGTH, lengths.data());
    std::uint64_t filled = 0;
    for (std::uint8_t len : lengths) {
        QVERIFY(len >= 1 && len <= bzip2_huffman::MAX_CODE_LENGTH);
        filled += std::uint64_t {1} << (bzip2_huffman::MAX_CODE_LENGTH - len);
    }
    QCOMPARE(filled, std::uint64_t {1} << bzip2_huffman::MAX_CODE_LENGTH);
}

// A TAR of files that are hard for a block encoder, written to disk as a .tbz2 by our
// encoder and checked by each peer that reads the format.
void TestCodecBzip2Encode::peers_accept_an_archive_on_disk_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("bzip2") << "bzip2" << QStringList {"-t"};
    QTest::newRow("lbzip2") << "lbzip2" << QStringList {"-t"};
    QTest::newRow("7z") << "7z" << QStringList {"t"};
    QTest::newRow("bsdtar") << "bsdtar" << QStringList {"-tf"};
    QTest::newRow("python tarfile") << "python3"
                                    << QStringList {"-c",
                                                    "import sys,tarfile; t=tarfile.open(sys.argv[1]); "
                                                    "[t.extractfile(m).read() for m in t if m.isfile()]"};
}

void TestCodecBzip2Encode::peers_accept_an_archive_on_disk()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    if (!peer_tools::available(program) || !peer_tools::available("tar"))
        QSKIP(qPrintable(program + " and tar are needed"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::pair<const char*, QByteArray> files[] = {
        {"zeros", QByteArray(3 << 20, '\0')},  {"runs", four_byte_runs(1 << 20)},
        {"random", random_bytes(1 << 20, 13)}, {"period", repeated("abacabd", 1 << 20)},
        {"text", payload(2 << 20, 14)},        {"one", QByteArray("1")},
    };
    QStringList names;
    for (const auto& [name, content] : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        names << name;
    }
    auto tar = peer_tools::run("tar", QStringList {"--format=pax", "-cf", "-", "-C", dir.path()} + names);
    QCOMPARE(tar.exit_code, 0);
    const QString archive = dir.filePath("out.tbz2");
    QFile out(archive);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(encode(Stream::Bzip2, tar.out, 9, 0).bytes);
    out.close();
    auto check = peer_tools::run(program, arguments << archive);
    QVERIFY2(check.exit_code == 0, (check.out + check.err).right(2000).constData());
}

QTEST_GUILESS_MAIN(TestCodecBzip2Encode)
#include "test_codec_bzip2_encode.moc"
