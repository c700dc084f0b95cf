// Our decoders against inputs made with the reference libraries: valid data of
// every shape comes out unchanged, and every damaged input fails with a
// CodecError whose fault says what happened.

#include "bzip2_block_decoder.h"
#include "codec_fixtures.h"

#include <QTest>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

using namespace codec_fixtures;

// Runs the decoders for gzip, bzip2, xz, raw Deflate and plain data through Qt Test tables: a slot
// ending in _data builds rows, and the slot it is named for runs once per row. Rows start from
// well-formed streams made by the fixture helpers, which are then joined, padded, cut or changed
// by one byte. Most slots pass them to decode with several thread counts or chunk sizes, because
// the result must not depend on how input arrives. Failures arrive as CodecError, so catch blocks
// hold the checks on faults and messages. The declarations here let rows carry the codec enums.
Q_DECLARE_METATYPE(zip_service::codec::Compression)
Q_DECLARE_METATYPE(zip_service::codec::CodecFault)
Q_DECLARE_METATYPE(std::optional<zip_service::codec::CodecFault>)

namespace {

// Takes the array by value, so changing the copy leaves the caller's data as it was and one good
// stream can serve many rows. The offset must lie inside the data.
QByteArray flipped(QByteArray data, qsizetype at)
{
    // XOR with a nonzero constant changes the byte whatever it held, so no row can end up
    // undamaged. A gzip method byte of 8, for example, becomes 0x5d.
    data[at] = char(data[at] ^ 0x55);
    return data;
}

QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

DecoderOptions on_threads(unsigned threads)
{
    DecoderOptions options;
    options.threads = threads;
    return options;
}

// Reads bits with the highest bit of each byte first, the order in which bzip2 packs them, from an
// offset that need not be on a byte border. In the byte 0x31 (00110001), three bits from offset 2
// are 110, which gives 6. The range must lie inside the data and count must be at most 64.
std::uint64_t bits_at(const QByteArray& data, qsizetype bit, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i, ++bit)
        value = value << 1 | ((std::uint8_t(data[bit / 8]) >> (7 - bit % 8)) & 1);
    return value;
}

// Every block header of bzip2 holds a bitmap of the byte values in use, right
// after 16 bits that mark which groups of sixteen values occur. Choosing the
// values an input uses therefore writes any 48 bits there, such as a marker
// that the parallel decoder must not take for the start or end of a block.
QByteArray holding_marker(std::uint64_t marker, qsizetype size)
{
    QByteArray values;
    for (int group = 0; group < 16; ++group) {
        // The first three groups take the marker sixteen bits at a time: 0x314159265359 gives
        // 0x3141, 0x5926 and 0x5359. None of these may be zero, because bzip2 writes no bitmap for
        // a group without values and the 48 bits would not come out whole. The other groups use
        // just their first value.
        unsigned bits = group < 3 ? unsigned(marker >> (16 * (2 - group))) & 0xffff : 0x8000;
        // The highest bit stands for the lowest value of a group. For group 0 and 0x3141 the
        // values are 2, 3, 7, 9 and 15.
        for (int j = 0; j < 16; ++j)
            if (bits & (0x8000u >> j))
                values.append(char(group * 16 + j));
    }
    // Each round holds every chosen value once, so any stretch of two rounds uses the full set
    // wherever a block happens to begin. Equal bytes can meet only where two rounds join, so no
    // run reaches four. Such a run would make bzip2 insert a count byte, whose value could be
    // outside the set and alter the bitmap.
    std::mt19937 rng(9);
    QByteArray out;
    while (out.size() < size) {
        std::shuffle(values.begin(), values.end(), rng);
        // Whole rounds are appended, so the result can be longer than size by less than one round.
        out.append(values);
    }
    return out;
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them itself, so a new test
// needs only a slot here, and its table a slot of the same name plus _data.
class TestCodecDecode : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests, so the log of a failure shows which Deflate core was in use.
    void initTestCase() { qInfo("Deflate core: %s", inflate_core_name()); }

    void decodes_valid_input_data();
    void decodes_valid_input();
    void rejects_damaged_input_data();
    void rejects_damaged_input();
    void never_returns_wrong_output_data();
    void never_returns_wrong_output();
    void finds_blocks_past_false_markers_data();
    void finds_blocks_past_false_markers();
    void probe_reads_a_block_cut_into_any_number_of_pieces();
    void resumes_after_a_kept_head_data();
    void resumes_after_a_kept_head();
    void resumed_pass_still_checks_the_rest_data();
    void resumed_pass_still_checks_the_rest();
    void checks_zip_entries_data();
    void checks_zip_entries();
    void refuses_xz_beyond_memory_limit_data();
    void refuses_xz_beyond_memory_limit();
    void reads_a_file_descriptor();
    void sniffs_magic_data();
    void sniffs_magic();
};

void TestCodecDecode::decodes_valid_input_data()
{
    // Column names and types must match the QFETCH calls in the slot that reads the rows, since
    // they are looked up by name at run time.
    QTest::addColumn<Compression>("compression");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray a = payload(150000, 1), b = payload(70000, 2), tiny("a");
    QTest::newRow("gzip") << Compression::Gzip << gzip_member(a) << a;
    QTest::newRow("gzip stored blocks") << Compression::Gzip << gzip_member(a, 0) << a;
    QTest::newRow("gzip every header field") << Compression::Gzip << gzip_member(b, 9, true) << b;
    QTest::newRow("gzip empty member") << Compression::Gzip << gzip_member({}) << QByteArray();
    // The empty member must neither end the output early nor add to it: decoding goes on to the
    // third member.
    QTest::newRow("gzip three members, one empty")
        << Compression::Gzip << gzip_member(a, 1) + gzip_member({}) + gzip_member(b, 9, true) << a + b;
    // A first member this small can arrive in the same buffer as the next one, so bytes already
    // taken in beyond its end must still reach the next header.
    QTest::newRow("gzip tiny member then another")
        << Compression::Gzip << gzip_member(tiny) + gzip_member(b) << tiny + b;
    // Zeros after the last member count as padding and give no output, whereas other bytes there
    // are an error in the rejection table.
    QTest::newRow("gzip trailing zeros") << Compression::Gzip << gzip_member(a) + zeros(1000) << a;

    QTest::newRow("bzip2") << Compression::Bzip2 << bzip2_stream(a) << a;
    QTest::newRow("bzip2 small blocks") << Compression::Bzip2 << bzip2_stream(a, 1) << a;
    QTest::newRow("bzip2 two streams") << Compression::Bzip2 << bzip2_stream(a) + bzip2_stream(b, 1) << a + b;
    QTest::newRow("bzip2 tiny first stream") << Compression::Bzip2 << bzip2_stream(tiny) + bzip2_stream(b) << tiny + b;
    // A bzip2 stream of no data has no block at all: its header is followed directly by the end
    // marker.
    QTest::newRow("bzip2 empty first stream") << Compression::Bzip2 << bzip2_stream({}) + bzip2_stream(b) << b;
    // Blocks of long runs expand to megabytes each: more than a waiting block keeps.
    const QByteArray runs = zeros(6 << 20) + b + QByteArray(6 << 20, 'x');
    // bzip2 first packs a run of 255 equal bytes into five, so a 100,000-byte block of such runs
    // expands to about 5.1 million bytes.
    QTest::newRow("bzip2 blocks of long runs") << Compression::Bzip2 << bzip2_stream(runs, 1) << runs;
    QTest::newRow("bzip2 trailing zeros") << Compression::Bzip2 << bzip2_stream(a) + zeros(513) << a;

    QTest::newRow("xz") << Compression::Xz << xz_stream(a) << a;
    QTest::newRow("xz sha-256") << Compression::Xz << xz_stream(a, 1, 0, LZMA_CHECK_SHA256) << a;
    // With blocks of 16384 bytes, 150000 bytes take ten: nine full ones hold 147456 and the last
    // holds 2544.
    QTest::newRow("xz many blocks") << Compression::Xz << xz_stream(a, 1, 16384) << a;
    // The xz format allows zero bytes between streams only in multiples of four, so eight are
    // valid here. Three are refused in the rejection table.
    QTest::newRow("xz two streams and padding")
        << Compression::Xz << xz_stream(a) + zeros(8) + xz_stream(b, 0, 4096) << a + b;
    QTest::newRow("xz empty") << Compression::Xz << xz_stream({}) << QByteArray();

    QTest::newRow("plain") << Compression::None << a << a;
    // Nothing is a valid plain input, while for the compressed formats an empty input counts as
    // truncated.
    QTest::newRow("plain empty") << Compression::None << QByteArray() << QByteArray();
}

// Every input is also fed one byte at a time and read back in small pieces, so
// headers, trailers and the bytes a core reads ahead cross buffer boundaries.
void TestCodecDecode::decodes_valid_input()
{
    QFETCH(Compression, compression);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    struct Feed {
        std::size_t chunk, read_size;
        unsigned threads;
    };
    // The first two feeds differ only in threads. The third hands over input byte by byte, the
    // fourth uses sizes that do not line up with power-of-two buffers, and the last reads output
    // one byte at a time.
    for (Feed feed : {Feed {1 << 20, 65536, 0}, Feed {1 << 20, 65536, 1}, Feed {1, 65536, 0}, Feed {4093, 1000, 1},
                      Feed {1 << 20, 1, 0}}) {
        // Every feed runs within the same row, so the failure text has to say which combination
        // broke.
        const QString how =
            QString("chunk %1, read %2, threads %3").arg(feed.chunk).arg(feed.read_size).arg(feed.threads);
        QByteArray out;
        try {
            out = decode(compression, input, feed.chunk, feed.read_size, on_threads(feed.threads));
        } catch (const CodecError& e) {
            QFAIL(qPrintable(how + ": " + e.what()));
        }
        QVERIFY2(out == expected, qPrintable(how));
    }
}

// Each row names the fault; a row about one particular check of a format also names the
// check, as its message does, so that a different check failing first does not pass.
void TestCodecDecode::rejects_damaged_input_data()
{
    QTest::addColumn<Compression>("compression");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<CodecFault>("fault");
    QTest::addColumn<QString>("check");

    const CodecFault truncated = CodecFault::Truncated, damaged = CodecFault::Damaged,
                     garbage = CodecFault::TrailingData;
    const QByteArray a = payload(60000, 3), b = payload(20000, 4);
    const QByteArray gz = gzip_member(a), bz = bzip2_stream(a), xz = xz_stream(a, 6, 0, LZMA_CHECK_SHA256);
    const QByteArray gz_full = gzip_member(b, 6, true);
    // The explicit length 8 keeps the terminating zero in the search pattern. The header CRC
    // follows the comment's terminator in a gzip header, so the offset just past the match is its
    // first byte.
    const qsizetype gz_hcrc = gz_full.indexOf(QByteArray("comment\0", 8)) + 8;
    // Every message contains an empty string, so rows that use this test the fault alone.
    const QString any;

    QTest::newRow("gzip data byte") << Compression::Gzip << flipped(gz, gz.size() / 2) << damaged << any;
    // A gzip member ends in four bytes of CRC and four of ISIZE. Six bytes from the end is
    // therefore inside the CRC, and two from the end, in the next row, is inside ISIZE.
    QTest::newRow("gzip CRC") << Compression::Gzip << flipped(gz, gz.size() - 6) << damaged << "CRC가 맞지 않습니다";
    QTest::newRow("gzip ISIZE") << Compression::Gzip << flipped(gz, gz.size() - 2) << damaged << "ISIZE";
    QTest::newRow("gzip header CRC") << Compression::Gzip << flipped(gz_full, gz_hcrc) << damaged << "헤더 CRC";
    QTest::newRow("gzip method") << Compression::Gzip << flipped(gz, 2) << damaged << "압축 방식";
    // The flip toggles bit 6 of the flag byte, one of the reserved bits 5 to 7 that a valid header
    // leaves clear.
    QTest::newRow("gzip reserved flag") << Compression::Gzip << flipped(gz, 3) << damaged << "플래그";
    QTest::newRow("gzip second member CRC") << Compression::Gzip << gz + flipped(gz, gz.size() - 6) << damaged << "CRC";
    // Once a member has ended, bytes that do not begin another one are trailing data. The same
    // mismatch at the very start of the input is damage, as the last gzip row expects.
    QTest::newRow("gzip second member magic") << Compression::Gzip << gz + flipped(gz, 1) << garbage << any;
    QTest::newRow("gzip garbage") << Compression::Gzip << gz + "junk" << garbage << any;
    QTest::newRow("gzip garbage after zeros") << Compression::Gzip << gz + zeros(10) + "x" << garbage << any;
    // This byte is the first half of the gzip magic, so the input may be the start of a further
    // member that was cut off. That makes it truncated and not garbage.
    QTest::newRow("gzip lone magic byte after member") << Compression::Gzip << gz + "\x1f" << truncated << any;
    QTest::newRow("gzip not gzip") << Compression::Gzip << QByteArray("plain text, not gzip") << damaged << any;

    QTest::newRow("bzip2 data byte") << Compression::Bzip2 << flipped(bz, bz.size() / 2) << damaged << any;
    // The stream header takes bytes 0 to 3 and the block marker 4 to 9, so byte 11 lies in the
    // block CRC at 10 to 13.
    QTest::newRow("bzip2 block CRC") << Compression::Bzip2 << flipped(bz, 11) << damaged << any;
    // At most seven padding bits follow the 32-bit stream CRC, so the byte before the last holds
    // nothing but CRC bits, whatever the alignment.
    QTest::newRow("bzip2 stream CRC") << Compression::Bzip2 << flipped(bz, bz.size() - 2) << damaged << any;
    QTest::newRow("bzip2 second stream CRC") << Compression::Bzip2 << bz + flipped(bz, bz.size() - 2) << damaged << any;
    QTest::newRow("bzip2 garbage") << Compression::Bzip2 << bz + "junk" << garbage << any;
    // The first letter matches a stream header and the second does not. One matching byte must not
    // turn trailing data into a damaged stream.
    QTest::newRow("bzip2 garbage that starts like a stream")
        << Compression::Bzip2 << bz + "Bogus bytes" << garbage << any;
    QTest::newRow("bzip2 not bzip2") << Compression::Bzip2 << QByteArray("BZ but not bzip2") << damaged << any;

    QTest::newRow("xz data byte") << Compression::Xz << flipped(xz, xz.size() / 2) << damaged << any;
    // The footer is 12 bytes and the index of this single block is 12 more, so the 32-byte SHA-256
    // lies 56 to 25 bytes from the end. Offset 40 hits the check, and offset 20 in the next row
    // hits the index.
    QTest::newRow("xz check") << Compression::Xz << flipped(xz, xz.size() - 40) << damaged << any;
    QTest::newRow("xz index") << Compression::Xz << flipped(xz, xz.size() - 20) << damaged << any;
    // Shorter garbage reads as the start of a cut-off stream header, as xz says too.
    QTest::newRow("xz garbage") << Compression::Xz << xz + "junk after the last stream" << damaged << any;
    QTest::newRow("xz padding not a multiple of four") << Compression::Xz << xz + zeros(3) << damaged << any;
    QTest::newRow("xz not xz") << Compression::Xz << QByteArray("plain text, not xz") << damaged << any;

    // Running out of input must be reported as truncation wherever it happens. Nine bytes end
    // inside the gzip header, inside the first bzip2 block marker and inside the xz stream header.
    // The last cut loses a single byte at the end.
    for (auto [name, compression, data] :
         {std::tuple {"gzip", Compression::Gzip, gz}, std::tuple {"bzip2", Compression::Bzip2, bz},
          std::tuple {"xz", Compression::Xz, xz}}) {
        QTest::addRow("%s empty", name) << compression << QByteArray() << truncated << any;
        for (qsizetype cut : {qsizetype(1), qsizetype(9), data.size() / 2, data.size() - 1})
            QTest::addRow("%s cut at %lld", name, qlonglong(cut)) << compression << data.left(cut) << truncated << any;
    }
}

void TestCodecDecode::rejects_damaged_input()
{
    QFETCH(Compression, compression);
    QFETCH(QByteArray, input);
    QFETCH(CodecFault, fault);
    QFETCH(QString, check);
    for (unsigned threads : {0u, 1u}) {
        try {
            decode(compression, input, 4093, 65536, on_threads(threads));
            QFAIL("decoded without an error");
        } catch (const CodecError& e) {
            QVERIFY2(e.fault() == fault, e.what());
            // The messages are UTF-8 and partly Korean, so they must be converted before the
            // search for the check's name.
            QVERIFY2(QString::fromUtf8(e.what()).contains(check), e.what());
        }
    }
}

void TestCodecDecode::never_returns_wrong_output_data()
{
    QTest::addColumn<Compression>("compression");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<int>("stride");
    const QByteArray small = payload(3000, 5), blocks = payload(250000, 8);
    QTest::newRow("gzip") << Compression::Gzip << gzip_member(small, 6, true) << small << 1;
    QTest::newRow("bzip2") << Compression::Bzip2 << bzip2_stream(small) << small << 1;
    // Each position costs a decode of the input, so this larger one is sampled every 997 bytes,
    // while the small inputs are tried at every byte. Keep the stride at 1 or more, or the loops
    // that add it would not end.
    QTest::newRow("bzip2 several blocks") << Compression::Bzip2 << bzip2_stream(blocks, 1) << blocks << 997;
    QTest::newRow("xz") << Compression::Xz << xz_stream(small) << small << 1;
}

// Every prefix must fail; every flipped byte must fail or, where it lands in a
// field no check covers (gzip's time stamp, bzip2's padding bits), decode to
// the original. Wrong data reported as success is the one outcome not allowed.
void TestCodecDecode::never_returns_wrong_output()
{
    QFETCH(Compression, compression);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, original);
    QFETCH(int, stride);
    for (unsigned threads : {1u, 2u}) {
        // The cuts begin with an empty input and stop short of the full size, so the undamaged
        // stream is never among those expected to fail.
        for (qsizetype cut = 0; cut < input.size(); cut += stride) {
            try {
                decode(compression, input.left(cut), 1 << 20, 65536, on_threads(threads));
                QFAIL(qPrintable(QString("prefix of %1 bytes decoded, threads %2").arg(cut).arg(threads)));
            } catch (const CodecError&) {
            }
        }
        for (qsizetype at = 0; at < input.size(); at += stride) {
            try {
                // A CodecError thrown inside the comparison skips it and counts as a pass. Only a
                // decode that finishes is held to the original data.
                QVERIFY2(decode(compression, flipped(input, at), 1 << 20, 65536, on_threads(threads)) == original,
                         qPrintable(QString("flip at %1 gave other data, threads %2").arg(at).arg(threads)));
            } catch (const CodecError&) {
            }
        }
    }
}

void TestCodecDecode::finds_blocks_past_false_markers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("block marker") << holding_marker(0x314159265359, 400000);
    QTest::newRow("end marker") << holding_marker(0x177245385090, 400000);
}

void TestCodecDecode::finds_blocks_past_false_markers()
{
    QFETCH(QByteArray, data);
    const QByteArray bz = bzip2_stream(data, 1);
    // Stream header, block marker, CRC, one flag bit, origin pointer, group bits.
    constexpr int kBitmapBit = 32 + 48 + 32 + 1 + 24 + 16;
    // The offset adds up to 153, which is byte 19 and one bit, so the false marker does not sit on
    // a byte border. Checking it first matters: if the stream held no marker, the decodes below
    // would pass without testing anything.
    const std::uint64_t marker = bits_at(bz, kBitmapBit, 48);
    QVERIFY(marker == 0x314159265359 || marker == 0x177245385090);
    // Two copies of the stream put false markers on both sides of a real stream end, so the search
    // must also work after the second header.
    for (unsigned threads : {1u, 2u, 4u})
        QVERIFY(decode(Compression::Bzip2, bz + bz, 1 << 20, 65536, on_threads(threads)) == data + data);
}

// A block cut short by false markers is found by a probe that reads on through one marker
// after another: however many pieces the block comes in, libbz2 has read it whole only
// after its last bit, and the search never gives up after a number of pieces.
void TestCodecDecode::probe_reads_a_block_cut_into_any_number_of_pieces()
{
    // Level 9 allows blocks of 900,000 bytes, so this payload fits in one.
    const QByteArray bz = bzip2_stream(payload(200000, 5), 9);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(bz.constData());
    // The stream is header, one block, end marker, CRC and at most 7 bits of padding.
    std::uint64_t end = 0;
    for (std::uint64_t padding = 0; padding < 8 && end == 0; ++padding) {
        // The end marker takes 48 bits and the CRC 32, so the marker starts 80 bits before the
        // padding. In a stream of 1000 bytes with three bits of padding that is 8000 - 3 - 80 =
        // 7917.
        const std::uint64_t at = std::uint64_t(bz.size()) * 8 - padding - 80;
        if (bits_at(bz, int(at), 48) == 0x177245385090)
            end = at;
    }
    QVERIFY(end > 0);
    using Probe = zip_service::codec::Bzip2BlockProbe;
    Probe probe(9);
    std::mt19937 rng(3);
    // Bit 32 is the first after the stream header, so the first piece begins with the block's own
    // marker.
    std::uint64_t fed = 32;
    int pieces = 0;
    for (;; ++pieces) {
        // The divisor sets the piece length. If the block were 300,000 bits, the random part would
        // be 1 to 2000 bits, and with the eight added below a piece would be 9 to 2008, or about
        // 300 pieces in all. Pieces begin and end at any bit.
        const std::uint64_t through = fed + 1 + rng() % ((end - 32) / 150);
        // Pieces fed in this loop must stop before the end of the block, since NeedMore is the
        // right answer only while part of it is missing.
        if (through + 8 >= end)
            break;
        QCOMPARE(probe.feed(bytes, fed, through + 8 - fed), Probe::Result::NeedMore);
        fed = through + 8;
    }
    // Guards the setup: with few pieces the test would not show that the probe keeps going.
    QVERIFY(pieces > 100);
    // The last piece covers the rest of the block and the first eight bits of the end marker.
    QCOMPARE(probe.feed(bytes, fed, end + 8 - fed), Probe::Result::Whole);
}

void TestCodecDecode::resumes_after_a_kept_head_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("budget");
    const QByteArray a = payload(600000, 3), b = payload(250000, 4);
    const QByteArray runs = zeros(6 << 20) + b;
    QTest::newRow("part of the blocks") << bzip2_stream(a, 1) << a << 250000;
    // The budget of 1048576 bytes exceeds the 600000 decoded ones, so it never stops the
    // recording.
    QTest::newRow("every block") << bzip2_stream(a, 1) << a << (1 << 20);
    QTest::newRow("less than one block") << bzip2_stream(a, 1) << a << 1000;
    // The first stream gives 600000 bytes, so the budget runs out 100000 bytes into the second.
    QTest::newRow("into the second stream") << bzip2_stream(a, 1) + bzip2_stream(b, 1) << a + b << 700000;
    QTest::newRow("after the last stream") << bzip2_stream(a, 1) + zeros(100) << a << (1 << 20);
    // The whole output is far below 64 MiB here, so what limits the head is the length of a block
    // and not the budget.
    QTest::newRow("block too long to keep") << bzip2_stream(runs, 1) << runs << (64 << 20);
    // The budget reaches 4.5 MiB past the first payload, while a level 1 block of zeros can expand
    // to about 5.1 million bytes, so it ends partway through such a block.
    QTest::newRow("budget ends inside a long block")
        << bzip2_stream(a + runs, 1) << a + runs << int(a.size() + (9 << 19));
}

// A second pass starts from what the first kept and must give the same bytes as a
// full decode, with nothing kept past the budget or past a block it could not keep.
void TestCodecDecode::resumes_after_a_kept_head()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(int, budget);
    auto head = std::make_shared<DecodedHead>(std::size_t(budget));
    DecoderOptions first = on_threads(2);
    // Recording takes a plain pointer, so the head must outlive the first decode. The replay below
    // shares ownership instead.
    first.record = head.get();
    QVERIFY(decode(Compression::Bzip2, input, 4093, 65536, first) == expected);
    QVERIFY(head->data().size() <= std::size_t(budget));
    // The kept bytes must be an exact prefix of the output. The temporary array only views the
    // head's memory, without copying it.
    QVERIFY(expected.startsWith(
        QByteArray::fromRawData(reinterpret_cast<const char*>(head->data().data()), qsizetype(head->data().size()))));
    for (std::size_t chunk : {std::size_t {1} << 20, std::size_t {4093}}) {
        DecoderOptions second = on_threads(2);
        // Both rounds replay the same head, so replaying must leave it usable for another decoder.
        second.replay = head;
        QVERIFY(decode(Compression::Bzip2, input, chunk, 65536, second) == expected);
    }
}

void TestCodecDecode::resumed_pass_still_checks_the_rest_data()
{
    QTest::addColumn<QByteArray>("changed");
    // This payload must stay the same as the one the test slot records from, or every row would
    // differ from the head for another reason than the change it names.
    const QByteArray good = bzip2_stream(payload(600000, 3), 1);
    QTest::newRow("flipped after the head") << flipped(good, good.size() - 2000);
    // Every block still matches its own CRC here, so only the stream CRC can fail. It combines the
    // CRCs of all blocks, including those the head stands for.
    QTest::newRow("stream CRC changed") << flipped(good, good.size() - 3);
    QTest::newRow("cut after the head") << good.left(good.size() - 1000);
    // The file now ends before the place where decoding should resume, which must fail even though
    // the head itself is whole.
    QTest::newRow("cut before the resume point") << good.left(1000);
}

// The head stands for data the first pass verified; what the second pass reads on
// from the file is checked as ever, so a file changed between the passes fails.
void TestCodecDecode::resumed_pass_still_checks_the_rest()
{
    QFETCH(QByteArray, changed);
    const QByteArray original = payload(600000, 3);
    auto head = std::make_shared<DecodedHead>(250000);
    DecoderOptions first = on_threads(2);
    first.record = head.get();
    QVERIFY(decode(Compression::Bzip2, bzip2_stream(original, 1), 1 << 20, 65536, first) == original);
    // With an empty head the second pass would be an ordinary full decode and the rows would prove
    // nothing about resuming.
    QVERIFY(!head->data().empty());
    DecoderOptions second = on_threads(2);
    second.replay = head;
    QVERIFY_THROWS_EXCEPTION(CodecError, decode(Compression::Bzip2, changed, 1 << 20, 65536, second));
}

void TestCodecDecode::checks_zip_entries_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("crc_change");
    QTest::addColumn<int>("size_change");
    QTest::addColumn<std::optional<CodecFault>>("fault");
    QTest::addColumn<QString>("check");
    const QByteArray raw = gzip_member(payload(50000, 10), 6, false, true);
    // An empty optional means that the row must decode without an error.
    const std::optional<CodecFault> none, damaged {CodecFault::Damaged};
    const QString any;
    QTest::newRow("matches") << raw << 0 << 0 << none << any;
    QTest::newRow("CRC differs") << raw << 1 << 0 << damaged << "CRC";
    QTest::newRow("size differs") << raw << 0 << 1 << damaged << "크기";
    QTest::newRow("bytes after the stream") << raw + "x" << 0 << 0 << std::optional {CodecFault::TrailingData} << any;
    QTest::newRow("cut short") << raw.left(raw.size() - 1) << 0 << 0 << std::optional {CodecFault::Truncated} << any;
    QTest::newRow("flipped byte") << flipped(raw, raw.size() / 3) << 0 << 0 << damaged << any;
}

// Raw Deflate as a ZIP entry holds it, checked against its directory record.
void TestCodecDecode::checks_zip_entries()
{
    QFETCH(QByteArray, input);
    QFETCH(int, crc_change);
    QFETCH(int, size_change);
    QFETCH(std::optional<CodecFault>, fault);
    QFETCH(QString, check);
    const QByteArray original = payload(50000, 10);
    // Raw Deflate carries no checksum or length of its own, so these two values are what the
    // output is compared with. The rows shift them by one to make a sound stream disagree with its
    // record.
    const ExpectedData expected {crc_of(original) + std::uint32_t(crc_change),
                                 std::uint64_t(original.size() + size_change)};
    for (std::size_t chunk : {std::size_t(1), std::size_t(1) << 20}) {
        auto decoder = make_deflate_decoder(std::make_unique<ChunkedSource>(input, chunk), expected);
        try {
            auto out = read_all(*decoder);
            QVERIFY2(!fault, "decoded without an error");
            QVERIFY(QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size())) == original);
        } catch (const CodecError& e) {
            // An empty optional equals no fault, so an error in the row that should match fails
            // here too.
            QVERIFY2(fault == e.fault(), e.what());
            QVERIFY2(QString::fromUtf8(e.what()).contains(check), e.what());
        }
    }
}

void TestCodecDecode::refuses_xz_beyond_memory_limit_data()
{
    QTest::addColumn<QByteArray>("xz");
    QTest::addColumn<qulonglong>("limit");
    QTest::addColumn<QString>("needed");  // as the message states it
    QTest::addColumn<QString>("stated_limit");
    const QByteArray data = payload(1000, 6);
    // Preset 9 records a 64 MiB dictionary in the header, whatever the input size.
    QTest::newRow("64 MiB dictionary, limit 16 MiB") << xz_stream(data, 9) << qulonglong(16 << 20) << "65 MiB"
                                                     << "16 MiB";
    // Only the dictionary size in the header is changed to 384 MiB, so the stream asks for that
    // much memory without having been compressed with such a dictionary.
    QTest::newRow("384 MiB dictionary, the default limit")
        << with_xz_dictionary(xz_stream(data, 0), 384u << 20) << qulonglong(LZMA_MEMORY_LIMIT) << "385 MiB"
        << "257 MiB";
    // Past the first block: the refused block's header is not at the start of the input.
    QTest::newRow("second block asks for 384 MiB")
        << with_xz_dictionary(xz_stream(payload(300000, 6), 0, 100000), 384u << 20, 2) << qulonglong(LZMA_MEMORY_LIMIT)
        << "385 MiB"
        << "257 MiB";
}

// The refusal states what the stream asks for and the limit that applies, both as they are.
void TestCodecDecode::refuses_xz_beyond_memory_limit()
{
    QFETCH(QByteArray, xz);
    QFETCH(qulonglong, limit);
    QFETCH(QString, needed);
    QFETCH(QString, stated_limit);
    // Stops on an unusable fixture, because an empty input would fail for a reason unrelated to
    // memory.
    QVERIFY(!xz.isEmpty());
    for (const unsigned threads : {1u, 2u}) {
        DecoderOptions options;
        options.memory_limit = limit;
        options.threads = threads;
        try {
            decode(Compression::Xz, xz, 1 << 20, 65536, options);
            QFAIL("decoded beyond the memory limit");
        } catch (const CodecError& e) {
            QVERIFY2(e.fault() == CodecFault::MemoryLimit, e.what());
            const QString expected = QStringLiteral("메모리가 %1 필요한데, 허용된 한도 %2를").arg(needed, stated_limit);
            QVERIFY2(QString::fromUtf8(e.what()).contains(expected), e.what());
        }
    }
    // A row with a lowered limit must decode under the default options, which shows that the limit
    // alone caused the refusal. The other rows already use the default limit and are skipped.
    if (limit < LZMA_MEMORY_LIMIT)
        QVERIFY(!decode(Compression::Xz, xz).isEmpty());
}

void TestCodecDecode::reads_a_file_descriptor()
{
    const QByteArray data = payload(300000, 7);
    const QByteArray gz = gzip_member(data);
    std::FILE* file = std::tmpfile();
    QVERIFY(file);
    QCOMPARE(std::fwrite(gz.constData(), 1, std::size_t(gz.size()), file), std::size_t(gz.size()));
    // The decoder reads through the descriptor and cannot see bytes still in the stdio buffer, so
    // they must be written out first. Rewinding then puts the shared file offset back to the
    // start.
    std::fflush(file);
    std::rewind(file);
    auto decoder = make_decoder(Compression::Gzip, std::make_unique<FdSource>(fileno(file)));
    auto out = read_all(*decoder);
    // Closing the file also closes its descriptor, so this has to wait until everything is read.
    std::fclose(file);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size())), data);
}

void TestCodecDecode::sniffs_magic_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<Compression>("expected");
    QTest::newRow("gzip") << gzip_member("x") << Compression::Gzip;
    QTest::newRow("bzip2") << bzip2_stream("x") << Compression::Bzip2;
    QTest::newRow("xz") << xz_stream("x") << Compression::Xz;
    // The letters alone are not enough: a block size digit from 1 to 9 must follow, and here comes
    // a space.
    QTest::newRow("BZh without a level") << QByteArray("BZh is text") << Compression::None;
    // The xz magic is six bytes long, so five of them do not identify the format. Short heads give
    // None and no error.
    QTest::newRow("xz magic cut short") << xz_stream("x").left(5) << Compression::None;
    QTest::newRow("one byte") << QByteArray("\x1f") << Compression::None;
    QTest::newRow("text") << QByteArray("hello") << Compression::None;
}

void TestCodecDecode::sniffs_magic()
{
    QFETCH(QByteArray, head);
    QFETCH(Compression, expected);
    QCOMPARE(sniff_compression(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())),
             expected);
}

// Supplies a main function with an application object that needs no display. The generated file
// included below must come after the class, as it defines the meta-object code for it.
QTEST_GUILESS_MAIN(TestCodecDecode)
#include "test_codec_decode.moc"
