// The ZIP reader against archives put together byte by byte: the central directory is the
// truth about what an archive holds, ZIP64 values stand exactly where a header marks them,
// nothing before the archive counts, entries may not share data, and no entry gives more
// than its stated size, whatever its method.

#include "support/archive_builders.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/zip_bytes.h"
#include "zip_service/zip_service.h"

#include <QFileInfo>

#include <bzlib.h>
#include <lzma.h>

using namespace zip_service;
using test_support::error_text;
using test_support::RawZipEntry;
using test_support::RawZipOptions;
using test_support::read_tree;

using Tree = QMap<QString, QByteArray>;

namespace {

constexpr std::uint16_t kUtf8Flag = 0x800;

RawZipEntry stored(const QByteArray& name, const QByteArray& data)
{
    RawZipEntry entry;
    entry.name = name;
    entry.data = data;
    return entry;
}

RawZipEntry with_zip64(RawZipEntry entry, unsigned fields)
{
    entry.zip64 = fields;
    return entry;
}

RawZipEntry flagged(RawZipEntry entry, std::uint16_t flags)
{
    entry.flags = flags;
    return entry;
}

// An Info-ZIP Unicode Path field naming name, for an entry stored as stored_name.
QByteArray unicode_path_field(const QByteArray& stored_name, const QByteArray& name)
{
    QByteArray field;
    test_support::zip_bytes_detail::put(field, 0x7075, 2);
    test_support::zip_bytes_detail::put(field, static_cast<std::uint64_t>(5 + name.size()), 2);
    field.append('\x01');
    test_support::zip_bytes_detail::put(field, test_support::crc_of(stored_name), 4);
    return field + name;
}

// The content compressed by ZIP method (stored, Deflate, bzip2 or LZMA).
QByteArray compressed(std::uint16_t method, const QByteArray& data)
{
    switch (method) {
    case 8:
        return test_support::raw_deflate(data);
    case 12: {
        QByteArray out(data.size() + data.size() / 100 + 700, '\0');
        auto length = static_cast<unsigned>(out.size());
        BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.constData()),
                                 static_cast<unsigned>(data.size()), 9, 0, 0);
        out.resize(length);
        return out;
    }
    case 14: {
        lzma_options_lzma options {};
        lzma_lzma_preset(&options, 6);
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        std::uint8_t properties[5];
        lzma_properties_encode(&filters[0], properties);
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
            return {};
        QByteArray out(data.size() + 4096, '\0');
        stream.next_in = reinterpret_cast<const std::uint8_t*>(data.constData());
        stream.avail_in = static_cast<std::size_t>(data.size());
        stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
        stream.avail_out = static_cast<std::size_t>(out.size());
        const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        out.resize(result == LZMA_STREAM_END ? static_cast<qsizetype>(stream.total_out) : 0);
        lzma_end(&stream);
        return QByteArray("\x09\x14\x05\x00", 4) + QByteArray(reinterpret_cast<const char*>(properties), 5) + out;
    }
    default:
        return data;
    }
}

}  // namespace

class TestZipReader : public test_support::TempFolderTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void directory_variants_data();
    void directory_variants();
    void count_past_16_bits_data();
    void count_past_16_bits();
    void full_size_field_without_zip64_value();
    void listing_shows_what_extraction_writes_data();
    void listing_shows_what_extraction_writes();
    void stated_size_bounds_the_output_data();
    void stated_size_bounds_the_output();
    void lzma_dictionary_within_the_limit();
    void tools_write_zip64_at_test_time_data();
    void tools_write_zip64_at_test_time();
};

void TestZipReader::initTestCase()
{
    ensure_utf8_locale();
}

void TestZipReader::init()
{
    make_temp_folder();
}

void TestZipReader::directory_variants_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("refusal");  // empty: extracted
    QTest::addColumn<Tree>("tree");  // on disk afterwards
    const std::vector<RawZipEntry> three {stored("a.txt", "one"), stored("b.txt", "two"), stored("c.txt", "three")};
    const Tree all {{"a.txt", "one"}, {"b.txt", "two"}, {"c.txt", "three"}};

    QTest::newRow("plain") << test_support::raw_zip(three) << "" << all;
    // The end record's count and size must agree with the records that fill the directory up
    // to the end records: otherwise one reader sees records another does not, and no part of
    // such a directory is extracted.
    const QString damaged = QStringLiteral("ZIP 파일의 중앙 디렉터리가 손상되어 읽을 수 없습니다:");
    const QByteArray stub = QByteArray("MZ") + QByteArray(4094, 'x');
    const std::uint32_t record_size = 46 + 5;  // each record of three, with its name
    QTest::newRow("end record counts one of three") << test_support::raw_zip(three, {.count = 1}) << damaged << Tree {};
    QTest::newRow("end record counts none of three")
        << test_support::raw_zip(three, {.count = 0}) << damaged << Tree {};
    QTest::newRow("end record counts four of three")
        << test_support::raw_zip(three, {.count = 4}) << damaged << Tree {};
    QTest::newRow("directory size 0 for three records")
        << test_support::raw_zip(three, {.directory_size = 0}) << damaged << Tree {};
    QTest::newRow("directory size covering the first of three records")
        << test_support::raw_zip(three, {.directory_size = record_size}) << damaged << Tree {};
    QTest::newRow("directory size beyond the records")
        << test_support::raw_zip(three, {.directory_size = 3 * record_size + 10}) << damaged << Tree {};
    QTest::newRow("directory size 0 behind a stub")
        << test_support::raw_zip(three, {.prefix = stub, .directory_size = 0}) << damaged << Tree {};
    QTest::newRow("directory size covering the last record behind a stub")
        << test_support::raw_zip(three, {.prefix = stub, .directory_size = record_size}) << damaged << Tree {};
    QTest::newRow("digital signature between records")
        << test_support::raw_zip(three, {.signature_after = 1}) << damaged << Tree {};
    QTest::newRow("digital signature ending the directory")
        << test_support::raw_zip(three, {.signature_after = 3}) << "" << all;

    // Each ZIP64 field holds exactly the values that its header marks as full.
    for (const auto& [label, fields] :
         std::vector<std::pair<const char*, unsigned>> {{"every value", 7},
                                                        {"uncompressed size only", 1},
                                                        {"compressed size only", 2},
                                                        {"offset only", 4},
                                                        {"both sizes", 3},
                                                        {"compressed size and offset", 6}}) {
        const std::vector<RawZipEntry> entries {stored("a.txt", "one"), with_zip64(stored("b.txt", "two"), fields),
                                                stored("c.txt", "three")};
        QTest::addRow("ZIP64 field with %s", label) << test_support::raw_zip(entries) << "" << all;
    }
    // A full field whose value the ZIP64 field does not hold is that value: here 4 GiB - 1
    // for three stored bytes, which decoding finds wrong.
    {
        QByteArray bytes = test_support::raw_zip({stored("a.txt", "one"), with_zip64(stored("b.txt", "two"), 1)});
        // The field says it is empty.
        const qsizetype field = bytes.indexOf(QByteArray("\x01\x00\x08\x00", 4));
        bytes.replace(field + 2, 2, QByteArray("\x00\x00", 2));
        QTest::newRow("full size field that the ZIP64 field does not hold")
            << bytes << "ZIP 스트림이 손상되었습니다: 풀린 크기가 중앙 디렉터리에 기록된 값과 다릅니다.\n항목: b.txt"
            << Tree {{"a.txt", "one"}, {"b.txt", "two"}};
    }
    QTest::newRow("ZIP64 end records") << test_support::raw_zip(three, {.zip64_end = true}) << "" << all;
    QTest::newRow("stub in front, offsets not adjusted") << test_support::raw_zip(three, {.prefix = stub}) << "" << all;
    QTest::newRow("stub in front, offsets adjusted")
        << test_support::raw_zip(three, {.prefix = stub, .offsets_count_prefix = true}) << "" << all;
    QTest::newRow("ZIP64 end records behind a stub, not adjusted")
        << test_support::raw_zip(three, {.prefix = stub, .zip64_end = true}) << "" << all;
    QTest::newRow("ZIP64 end records behind a stub, adjusted")
        << test_support::raw_zip(three, {.prefix = stub, .offsets_count_prefix = true, .zip64_end = true}) << "" << all;
    // Behind data in front of the directory, each local header must be its record's at the
    // shifted place; where the unshifted places would serve as well, nothing is guessed.
    {
        const std::vector<RawZipEntry> first {stored("a.txt", "AAA"), stored("b.txt", "BBB")};
        const QByteArray first_archive = test_support::raw_zip(first);
        QTest::newRow("two archives end to end")
            << test_support::raw_zip({stored("x.txt", "XXX"), stored("y.txt", "YYY")}, {.prefix = first_archive}) << ""
            << Tree {{"x.txt", "XXX"}, {"y.txt", "YYY"}};
        QTest::newRow("two archives end to end, same names")
            << test_support::raw_zip({stored("a.txt", "ZZZ"), stored("b.txt", "WWW")}, {.prefix = first_archive}) << ""
            << Tree {{"a.txt", "ZZZ"}, {"b.txt", "WWW"}};
        QTest::newRow("one archive twice")
            << test_support::raw_zip(first, {.prefix = first_archive})
            << "ZIP 항목이 파일의 두 곳에 있어 어느 쪽을 풀어야 할지 정할 수 없습니다." << Tree {};
        RawZipEntry renamed = stored("b.txt", "BBB");
        renamed.local_name = "c.txt";
        QTest::newRow("local header of another name behind a stub")
            << test_support::raw_zip({stored("a.txt", "AAA"), renamed}, {.prefix = stub})
            << "ZIP 항목의 로컬 헤더가 중앙 디렉터리의 기록과 다릅니다.\n항목: b.txt" << Tree {};
    }
    QTest::newRow("comment of 65,535 bytes")
        << test_support::raw_zip(three, {.comment = QByteArray(65535, 'c')}) << "" << all;

    // Records that share data are refused before anything is written; their harmless twin is "plain".
    {
        std::vector<RawZipEntry> entries {stored("big.bin", QByteArray(4096, 'z'))};
        for (int i = 0; i < 1000; ++i) {
            RawZipEntry copy = stored(QByteArray("copy") + QByteArray::number(i), QByteArray(4096, 'z'));
            copy.share_local_of = 0;
            entries.push_back(copy);
        }
        QTest::newRow("a thousand records share one local header")
            << test_support::raw_zip(entries) << "ZIP 항목의 데이터가 다른 항목이나 중앙 디렉터리와 겹칩니다."
            << Tree {};
    }
    {
        QByteArray bytes = test_support::raw_zip({stored("a.txt", "one"), stored("b.txt", "two")});
        // The first record says its data runs on over the second entry's header.
        const qsizetype record = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        bytes[record + 20] = 40;
        bytes[record + 24] = 40;
        QTest::newRow("data running over the next entry")
            << bytes << "ZIP 항목의 데이터가 다른 항목이나 중앙 디렉터리와 겹칩니다." << Tree {};
    }
    // Refusals and failures name an entry as extraction reads its name: code page 437, or
    // the Unicode Path field.
    {
        QByteArray bytes = test_support::raw_zip({stored("a.txt", "one"), stored("\x82t\x82.txt", "two")});
        const qsizetype record = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        bytes[record + 20] = 40;
        bytes[record + 24] = 40;
        QTest::newRow("overlap named in code page 437")
            << bytes
            << QStringLiteral(
                   "ZIP 항목의 데이터가 다른 항목이나 중앙 디렉터리와 겹칩니다. 손상되었거나 조작된 파일일 수 "
                   "있어 해제하지 않습니다.\n항목: été.txt")
            << Tree {};
        RawZipEntry wrong = stored("old.txt", "data");
        wrong.crc = 0x12345678;
        wrong.central_extra = unicode_path_field("old.txt", "새.txt");
        QTest::newRow("CRC failure named by the Unicode Path field")
            << test_support::raw_zip({stored("a.txt", "one"), wrong})
            << "ZIP 스트림이 손상되었습니다: CRC가 맞지 않습니다.\n항목: 새.txt"
            << Tree {{"a.txt", "one"}, {"새.txt", "data"}};
    }

    // Junk in front of the directory and a link record: refused for the link.
    {
        RawZipEntry link = stored("link", "../../outside");
        link.external_attributes = 0120777u << 16;
        QTest::newRow("link behind a stub")
            << test_support::raw_zip({stored("a.txt", "one"), link}, {.prefix = stub})
            << "보안을 위해 심볼릭 링크가 포함된 압축 파일은 해제하지 않습니다.\n항목: link" << Tree {{"a.txt", "one"}};
    }
    // Encryption marked only in the local header is encryption.
    {
        RawZipEntry locked = stored("b.txt", "two");
        locked.local_flags = 0x0001;
        QTest::newRow("encrypted in its local header only")
            << test_support::raw_zip({stored("a.txt", "one"), locked})
            << "암호가 설정된 ZIP/JAR 파일은 아직 지원하지 않습니다." << Tree {{"a.txt", "one"}};
    }

    // An entry with no name is no file to write: the job fails, whatever the name's encoding.
    QTest::newRow("empty name in code page 437") << test_support::raw_zip({stored("", "data")}) << "*" << Tree {};
    QTest::newRow("name that starts with NUL")
        << test_support::raw_zip({stored(QByteArray("\0x", 2), "data")}) << "*" << Tree {};

    // Names are bytes: flagged names that are not UTF-8 stay two files. Windows names are
    // UTF-16 text, so each such byte becomes U+FFFD there: the two names become one, and the
    // second is refused, naming it as it was stored, instead of overwriting the first.
    {
        const QByteArray archive = test_support::raw_zip(
            {flagged(stored("caf\xe9.txt", "1"), kUtf8Flag), flagged(stored("caf\xe8.txt", "2"), kUtf8Flag)});
        if (test_support::kWindows)
            QTest::newRow("two flagged names with bytes that are not UTF-8")
                << archive
                << QStringLiteral("이름이 다른 항목과 같은 파일로 풀리게 되어 해제하지 않습니다.\n항목: ") +
                    decode_path("caf\xe8.txt")
                << Tree {{QStringLiteral("caf\uFFFD.txt"), "1"}};
        else
            QTest::newRow("two flagged names with bytes that are not UTF-8")
                << archive << "" << Tree {{decode_path("caf\xe9.txt"), "1"}, {decode_path("caf\xe8.txt"), "2"}};
    }
    // The Unicode Path field stands for a name without the UTF-8 flag, never over a flagged one.
    {
        RawZipEntry unflagged = stored("old.txt", "1");
        unflagged.central_extra = unicode_path_field("old.txt", "새.txt");
        RawZipEntry utf8 = flagged(stored("정.txt", "2"), kUtf8Flag);
        utf8.central_extra = unicode_path_field("정.txt", "other.txt");
        QTest::newRow("Unicode Path field only without the flag")
            << test_support::raw_zip({unflagged, utf8}) << "" << Tree {{"새.txt", "1"}, {"정.txt", "2"}};
    }
}

void TestZipReader::directory_variants()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, refusal);
    QFETCH(Tree, tree);
    test_support::write_file(path("a.zip"), archive);
    const QString message = error_text<Error>([&] { extract_archive(path("a.zip"), out()); });
    if (refusal == QLatin1String("*"))
        QVERIFY2(!message.isEmpty(), "a damaged directory was reported as success");
    else if (refusal.isEmpty())
        QCOMPARE(message, QString());
    else
        QVERIFY2(message.startsWith(refusal), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("minizip")), qPrintable(message));
    QCOMPARE(read_tree(out()), tree);
    // The test reads and judges as extraction does, and writes nothing. A file system's message
    // names the folder it stands for, the one beside the archive.
    const QString verdict = error_text<Error>([&] { test_archive(path("a.zip")); });
    if (refusal == QLatin1String("*"))
        QCOMPARE(verdict.isEmpty(), message.isEmpty());
    else
        QCOMPARE(verdict, message);
}

void TestZipReader::count_past_16_bits_data()
{
    QTest::addColumn<int>("count");  // in the end record, for 65,537 records
    QTest::addColumn<bool>("read");
    // Writers without ZIP64 keep the low 16 bits of a larger count, or stop at 0xFFFF.
    QTest::newRow("low 16 bits") << 1 << true;
    QTest::newRow("stopped at 0xFFFF") << 0xFFFF << true;
    QTest::newRow("neither") << 2 << false;
}

void TestZipReader::count_past_16_bits()
{
    QFETCH(int, count);
    QFETCH(bool, read);
    std::vector<RawZipEntry> entries;
    for (int i = 0; i < 65537; ++i)
        entries.push_back(stored("e" + QByteArray::number(i), {}));
    test_support::write_file(path("a.zip"),
                             test_support::raw_zip(entries, {.count = static_cast<std::uint16_t>(count)}));
    std::size_t listed = 0;
    const QString message =
        error_text<Error>([&] { list_archive(path("a.zip"), [&](const ArchiveEntry&) { ++listed; }); });
    QCOMPARE(message.isEmpty(), read);
    QCOMPARE(listed, read ? std::size_t {65537} : std::size_t {0});
}

// A classic size field holding 0xFFFFFFFF with no ZIP64 field is the size itself, as Info-ZIP
// zip and bsdtar write an entry of exactly 4 GiB - 1 (made by those tools in test_extract_large).
void TestZipReader::full_size_field_without_zip64_value()
{
    RawZipEntry entry = stored("full.bin", "not that long");
    entry.size = 0xFFFFFFFFu;
    test_support::write_file(path("a.zip"), test_support::raw_zip({stored("a.txt", "one"), entry}));
    QList<ArchiveEntry> listed;
    list_archive(path("a.zip"), [&](const ArchiveEntry& each) { listed << each; });
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[1].size, std::uint64_t {0xFFFFFFFFu});
}

// The name alone makes a ZIP entry a folder: a listing that also took the MS-DOS folder
// attribute would show as a folder what extraction writes as a file.
void TestZipReader::listing_shows_what_extraction_writes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<std::uint32_t>("attributes");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<Tree>("tree");
    constexpr std::uint32_t kDosFolder = 0x10;
    QTest::newRow("MS-DOS folder attribute, name without a slash")
        << QByteArray("dos") << kDosFolder << false << Tree {{"dos", "data"}};
    QTest::newRow("MS-DOS folder attribute and a Unix file mode")
        << QByteArray("dos") << ((0100644u << 16) | kDosFolder) << false << Tree {{"dos", "data"}};
    QTest::newRow("name ending in a slash") << QByteArray("dir/") << std::uint32_t {0} << true << Tree {{"dir/", ""}};
    QTest::newRow("name ending in a slash, MS-DOS folder attribute")
        << QByteArray("dir/") << ((040755u << 16) | kDosFolder) << true << Tree {{"dir/", ""}};
}

void TestZipReader::listing_shows_what_extraction_writes()
{
    QFETCH(QByteArray, name);
    QFETCH(std::uint32_t, attributes);
    QFETCH(bool, folder);
    QFETCH(Tree, tree);
    RawZipEntry entry = stored(name, folder ? QByteArray() : QByteArray("data"));
    entry.external_attributes = attributes;
    test_support::write_file(path("a.zip"), test_support::raw_zip({entry}));
    QList<ArchiveEntry> listed;
    list_archive(path("a.zip"), [&](const ArchiveEntry& each) { listed << each; });
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].kind, folder ? ArchiveEntry::Kind::Folder : ArchiveEntry::Kind::File);
    extract_archive(path("a.zip"), out());
    QCOMPARE(read_tree(out()), tree);
}

void TestZipReader::stated_size_bounds_the_output_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("stated");  // the uncompressed size the directory states
    for (const auto& [name, method] :
         std::vector<std::pair<const char*, int>> {{"stored", 0}, {"Deflate", 8}, {"bzip2", 12}, {"LZMA", 14}}) {
        QTest::addRow("%s, decoded whole", name) << method << 100000;
        QTest::addRow("%s, streamed", name) << method << (2 << 20);
    }
}

// An entry whose data holds far more than its stated size stops one byte past it: a small
// archive cannot fill the disk before its CRC is checked.
void TestZipReader::stated_size_bounds_the_output()
{
    QFETCH(int, method);
    QFETCH(int, stated);
    const QByteArray content(24 << 20, '\0');
    RawZipEntry entry;
    entry.name = "bomb.bin";
    entry.method = static_cast<std::uint16_t>(method);
    entry.data = compressed(entry.method, content);
    entry.size = static_cast<std::uint64_t>(stated);
    entry.crc = test_support::crc_of(content.left(stated));
    test_support::write_file(path("a.zip"), test_support::raw_zip({stored("first.txt", "one"), entry}));
    const QString message = error_text<ArchiveLibraryError>([&] { extract_archive(path("a.zip"), out()); });
    QVERIFY(!message.isEmpty());
    // The test reads and judges as extraction does, and writes nothing.
    QCOMPARE(error_text<Error>([&] { test_archive(path("a.zip")); }), message);

    QCOMPARE(test_support::read_file(out() + QStringLiteral("/first.txt")), QByteArray("one"));
    QVERIFY2(QFileInfo(out() + QStringLiteral("/bomb.bin")).size() <= stated,
             qPrintable(QString::number(QFileInfo(out() + QStringLiteral("/bomb.bin")).size())));
}

// An LZMA entry may name any dictionary: what it needs is no more than its own size, and
// only a dictionary that large beyond the limit is refused, with the memory it asks for.
void TestZipReader::lzma_dictionary_within_the_limit()
{
    const QByteArray content = QByteArray("dictionary ").repeated(4000);
    RawZipEntry entry;
    entry.name = "small.txt";
    entry.method = 14;
    entry.data = compressed(14, content);
    entry.size = static_cast<std::uint64_t>(content.size());
    entry.crc = test_support::crc_of(content);
    // Dictionary size 1 GiB in the properties (bytes 1 to 4 of them, little-endian).
    entry.data.replace(5, 4, QByteArray("\x00\x00\x00\x40", 4));
    test_support::write_file(path("a.zip"), test_support::raw_zip({entry}));
    extract_archive(path("a.zip"), out());
    QCOMPARE(test_support::read_file(out() + QStringLiteral("/small.txt")), content);

    // The same dictionary for an entry that states 1 GiB of content.
    entry.name = "large.bin";
    entry.size = std::uint64_t {1} << 30;
    test_support::write_file(path("b.zip"), test_support::raw_zip({entry}));
    const QString message = error_text<ArchiveLibraryError>([&] { extract_archive(path("b.zip"), path("b")); });
    QVERIFY2(message.contains(QLatin1String("1024 MiB")), qPrintable(message));
    QVERIFY(!message.contains(QLatin1String("지원 형식")));
}

void TestZipReader::tools_write_zip64_at_test_time_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("script");  // bash; $SRC holds the files, $OUT is the archive
    QTest::newRow("Info-ZIP zip -fz") << "zip"
                                      << "cd \"$SRC\" && zip -q -fz \"$OUT\" *";
    QTest::newRow("Info-ZIP zip -fz behind a stub")
        << "zip"
        << "cd \"$SRC\" && zip -q -fz \"$OUT.z\" * && { head -c 4096 /dev/urandom; cat \"$OUT.z\"; } > \"$OUT\"";
    QTest::newRow("Python zipfile, ZIP64 forced")
        << "python3"
        << "python3 -c 'import zipfile,os,sys; z=zipfile.ZipFile(sys.argv[1],\"w\",zipfile.ZIP_DEFLATED)\n"
           "for n in sorted(os.listdir(sys.argv[2])):\n"
           "  with z.open(n,\"w\",force_zip64=True) as f: f.write(open(os.path.join(sys.argv[2],n),\"rb\").read())\n"
           "z.close()' \"$OUT\" \"$SRC\"";
}

// Small archives with ZIP64 fields, as other tools write them now.
void TestZipReader::tools_write_zip64_at_test_time()
{
    QFETCH(QString, tool);
    QFETCH(QString, script);
    if (!test_support::has_tool(tool))
        QSKIP("tool not installed");
    const Tree files {{"a.txt", "one"}, {"b.bin", QByteArray(200000, 'b')}, {"c.txt", ""}};
    for (auto it = files.begin(); it != files.end(); ++it)
        test_support::write_file(path(QStringLiteral("src/") + it.key()), it.value());
    const test_support::ProcessRun shell = test_support::run_shell(
        script, {.environment = {{"SRC", path(QStringLiteral("src"))}, {"OUT", path(QStringLiteral("a.zip"))}}});
    QCOMPARE(shell.exit_code, 0);
    extract_archive(path("a.zip"), out());
    QCOMPARE(read_tree(out()), files);
}

QTEST_GUILESS_MAIN(TestZipReader)
#include "test_zip_reader.moc"
