// The TAR reading layer against archives put together block by block and against what the
// peers write at test time: the type that is checked is the type of the header libarchive
// parsed, whatever stands in front of it; a complete archive followed by bytes that are no
// stream extracts, an incomplete one does not; names keep their bytes; a dictionary beyond
// the limit is refused as such.

#include "support/archive_builders.h"
#include "support/process.h"
#include "support/tar_blocks.h"
#include "support/zip_bytes.h"
#include "support/temp_folder.h"
#include "zip_service/zip_service.h"

#include <zlib.h>

#include <cstdio>

using namespace zip_service;
using test_support::error_text;
using test_support::read_tree;
using test_support::tar_base256;
using test_support::tar_end;
using test_support::tar_header;
using test_support::tar_member;
using test_support::tar_padded;
using test_support::tar_pax;

using Tree = QMap<QString, QByteArray>;

namespace {

const QString kUnsupportedType = QStringLiteral("지원하지 않는 TAR 항목 형식이 포함되어 있습니다.\n항목: ");

QByteArray extension_headers(int count)
{
    QByteArray headers;
    for (int i = 0; i < count; ++i)
        headers += tar_pax({"comment=header " + QByteArray::number(i)});
    return headers;
}

// What a peer program writes for input on its standard input.
QByteArray through(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    const test_support::ProcessRun run =
        test_support::run_process(program, arguments, {.input = input, .timeout_ms = 60000});
    return run.exit_code == 0 ? run.out : QByteArray();
}

// An xz stream whose block header asks for another dictionary: the LZMA2 property byte and
// the header's CRC are rewritten; the data decodes the same with any larger dictionary.
QByteArray with_dictionary_byte(QByteArray xz, char dictionary)
{
    constexpr qsizetype kBlock = 12;
    const qsizetype size = (static_cast<unsigned char>(xz[kBlock]) + 1) * 4;
    xz[kBlock + 4] = dictionary;  // size byte, flags, filter id 0x21, properties size 1, then the byte
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(xz.constData() + kBlock), static_cast<uInt>(size - 4)));
    for (int i = 0; i < 4; ++i)
        xz[kBlock + size - 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    return xz;
}

}  // namespace

class TestTarInput : public test_support::TempFolderTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void member_type_of_the_parsed_header_data();
    void member_type_of_the_parsed_header();
    void bytes_after_the_last_stream_data();
    void bytes_after_the_last_stream();
    void xz_dictionary_limit_data();
    void xz_dictionary_limit();
    void names_keep_their_bytes_data();
    void names_keep_their_bytes();
    void names_that_are_not_utf8_built_here_data();
    void names_that_are_not_utf8_built_here();
    void names_round_trip_to_their_bytes_data();
    void names_round_trip_to_their_bytes();
    void sparse_map_behind_a_long_chain_data();
    void sparse_map_behind_a_long_chain();
};

void TestTarInput::initTestCase()
{
    ensure_utf8_locale();
}

void TestTarInput::init()
{
    make_temp_folder();
}

void TestTarInput::member_type_of_the_parsed_header_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("refusal");  // empty: extracted
    QTest::addColumn<Tree>("tree");
    const QByteArray first = tar_member("first.txt", '0', "one");
    const Tree only_first {{"first.txt", "one"}};
    const Tree both {{"first.txt", "one"}, {"f.bin", "hello"}};

    // An unknown type is refused however its header is reached; the same member with a
    // regular type is extracted.
    for (const char type : {'Z', '0'}) {
        const bool refused = type == 'Z';
        const QString refusal = refused ? kUnsupportedType + QStringLiteral("f.bin") : QString();
        const Tree tree = refused ? only_first : both;
        const char* kind = refused ? "unknown type" : "regular file";
        QTest::addRow("%s, octal size", kind)
            << first + tar_member("f.bin", type, "hello") + tar_end() << refusal << tree;
        QTest::addRow("%s, base-256 size", kind)
            << first + tar_member("f.bin", type, "hello", tar_base256(5)) + tar_end() << refusal << tree;
        QTest::addRow("%s, size in a pax record", kind)
            << first + tar_pax({"size=5"}) + tar_header("f.bin", type, 0) + tar_padded("hello") + tar_end() << refusal
            << tree;
        QTest::addRow("%s, pax size padded with spaces", kind)
            << first + tar_pax({"size=   5"}) + tar_header("f.bin", type, 0) + tar_padded("hello") + tar_end()
            << refusal << tree;
        QTest::addRow("%s, behind 20 extension headers", kind)
            << first + extension_headers(20) + tar_member("f.bin", type, "hello") + tar_end() << refusal << tree;
        QTest::addRow("%s, behind a GNU long name", kind)
            << first + tar_member("././@LongLink", 'L', "f.bin") + tar_member("short", type, "hello") + tar_end()
            << refusal << tree;
    }
    QTest::newRow("contiguous file") << first + tar_member("f.bin", '7', "hello") + tar_end() << "" << both;
    QTest::newRow("old-style regular file") << first + tar_member("f.bin", '\0', "hello") + tar_end() << "" << both;
    // A volume label is refused under its own name, not under the member after it.
    QTest::newRow("GNU volume label") << tar_header("LABEL 2026", 'V', 0) + first + tar_end()
                                      << kUnsupportedType + QStringLiteral("LABEL 2026") << Tree {};
}

void TestTarInput::member_type_of_the_parsed_header()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, refusal);
    QFETCH(Tree, tree);
    test_support::write_file(path("a.tar"), archive);
    QCOMPARE(error_text<Error>([&] { extract_archive(path("a.tar"), out()); }), refusal);
    QCOMPARE(read_tree(out()), tree);
    // The test reads and judges as extraction does, and writes nothing.
    QCOMPARE(error_text<Error>([&] { test_archive(path("a.tar")); }), refusal);
}

void TestTarInput::bytes_after_the_last_stream_data()
{
    QTest::addColumn<QString>("compressor");
    QTest::addColumn<int>("cut");  // bytes of the TAR data kept; 0: all of it
    QTest::addColumn<bool>("extracted");
    for (const char* compressor : {"gzip", "bzip2"}) {
        QTest::addRow("%s, whole archive", compressor) << compressor << 0 << true;
        QTest::addRow("%s, archive cut inside a member", compressor) << compressor << 1024 + 512 << false;
    }
}

// A complete TAR archive in a verified stream is read whole even when bytes that are no
// stream follow it (as GNU tar and bsdtar read it); an archive that ends before its end
// blocks is not, because those bytes may be the damaged start of its rest.
void TestTarInput::bytes_after_the_last_stream()
{
    QFETCH(QString, compressor);
    QFETCH(int, cut);
    QFETCH(bool, extracted);
    if (!test_support::has_tool(compressor))
        QSKIP("compressor not installed");
    QByteArray tar =
        tar_member("first.txt", '0', "one") + tar_member("second.txt", '0', QByteArray(3000, 's')) + tar_end();
    tar += QByteArray(10240 - tar.size() % 10240, '\0');
    const QByteArray stream = through(compressor, {QStringLiteral("-c")}, cut > 0 ? tar.left(cut) : tar);
    QVERIFY(!stream.isEmpty());
    test_support::write_file(path("a.tar.x"), stream + QByteArray("garbage\x01\x02", 9));
    const QString message = error_text<Error>([&] { extract_archive(path("a.tar.x"), out()); });
    // The test reads and judges as extraction does, and writes nothing.
    QCOMPARE(error_text<Error>([&] { test_archive(path("a.tar.x")); }), message);

    if (extracted) {
        QCOMPARE(message, QString());
        QCOMPARE(read_tree(out()), (Tree {{"first.txt", "one"}, {"second.txt", QByteArray(3000, 's')}}));
    } else {
        QVERIFY(!message.isEmpty());
        QCOMPARE(read_tree(out()), Tree {});
    }
}

void TestTarInput::xz_dictionary_limit_data()
{
    QTest::addColumn<char>("dictionary");  // the LZMA2 property byte
    QTest::addColumn<bool>("extracted");
    QTest::newRow("256 MiB") << char(32) << true;
    QTest::newRow("384 MiB") << char(33) << false;
    QTest::newRow("4 GiB") << char(40) << false;
}

// The dictionary a stream asks for is memory its decoder must have: up to the limit it is
// given, beyond it the archive is refused with the memory asked for, never as unsupported.
void TestTarInput::xz_dictionary_limit()
{
    QFETCH(char, dictionary);
    QFETCH(bool, extracted);
    if (!test_support::has_tool(QStringLiteral("xz")))
        QSKIP("xz not installed");
    const QByteArray tar = tar_member("first.txt", '0', "one") + tar_end();
    const QByteArray xz = through(QStringLiteral("xz"), {QStringLiteral("-0"), QStringLiteral("-c")}, tar);
    QVERIFY(!xz.isEmpty());
    test_support::write_file(path("a.tar.xz"), with_dictionary_byte(xz, dictionary));
    // A refusal is an ArchiveLibraryError: any other error escapes and fails the test.
    const QString message = error_text<ArchiveLibraryError>([&] { extract_archive(path("a.tar.xz"), out()); });
    // The test reads and judges as extraction does, and writes nothing.
    QCOMPARE(error_text<Error>([&] { test_archive(path("a.tar.xz")); }), message);

    if (extracted) {
        QCOMPARE(message, QString());
        QCOMPARE(read_tree(out()), (Tree {{"first.txt", "one"}}));
        return;
    }
    QVERIFY2(message.contains(QLatin1String("MiB")), qPrintable(message));
    QVERIFY(message != UnsupportedArchiveError::text());
}

void TestTarInput::names_keep_their_bytes_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("script");  // bash; $SRC holds the files, $OUT is the archive
    QTest::newRow("GNU tar, gnu format") << "tar"
                                         << "tar -C \"$SRC\" --format=gnu -cf \"$OUT\" .";
    QTest::newRow("GNU tar, pax format") << "tar"
                                         << "tar -C \"$SRC\" --format=pax -cf \"$OUT\" .";
    QTest::newRow("bsdtar, pax format") << "bsdtar"
                                        << "bsdtar -C \"$SRC\" --format pax -cf \"$OUT\" . 2>/dev/null";
    QTest::newRow("bsdtar, gzip") << "bsdtar"
                                  << "bsdtar -C \"$SRC\" -czf \"$OUT\" . 2>/dev/null";
}

// Two members whose names differ only in bytes that are not UTF-8 (Latin-1 é and è) are two
// files, each under its own bytes, as GNU tar and bsdtar write them.
void TestTarInput::names_keep_their_bytes()
{
    QFETCH(QString, tool);
    QFETCH(QString, script);
    if (!test_support::has_tool(tool))
        QSKIP("tool not installed");
    const QString source = path(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(source));
    const Tree files {{decode_path("caf\xe9.txt"), "e acute"}, {decode_path("caf\xe8.txt"), "e grave"}};
    for (auto it = files.begin(); it != files.end(); ++it) {
        std::FILE* raw = std::fopen((encode_path(source) + '/' + encode_path(it.key())).constData(), "wb");
        QVERIFY(raw);
        std::fwrite(it.value().constData(), 1, static_cast<std::size_t>(it.value().size()), raw);
        std::fclose(raw);
    }
    const test_support::ProcessRun shell = test_support::run_shell(
        script, {.environment = {{"SRC", source}, {"OUT", path(QStringLiteral("a.tar"))}}, .timeout_ms = 60000});
    QCOMPARE(shell.exit_code, 0);
    extract_archive(path("a.tar"), out());
    QCOMPARE(read_tree(out()), files);
}

void TestTarInput::names_that_are_not_utf8_built_here_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::newRow("ustar names") << tar_member("caf\xe9.txt", '0', "e acute") +
            tar_member("caf\xe8.txt", '0', "e grave") + tar_end();
    QTest::newRow("pax path records") << tar_pax({"path=caf\xe9.txt"}) + tar_member("x", '0', "e acute") +
            tar_pax({"path=caf\xe8.txt"}) + tar_member("y", '0', "e grave") + tar_end();
}

// The same two names built here, so that the Windows build meets them too: never one file.
// Linux and macOS write each under its own bytes. Windows reads such bytes in the system's code
// page where they are text there, else byte for byte; should that take both for one name, the
// second is refused and the first stays whole.
void TestTarInput::names_that_are_not_utf8_built_here()
{
    QFETCH(QByteArray, archive);
    test_support::write_file(path("a.tar"), archive);
    if (!test_support::kWindows) {
        extract_archive(path("a.tar"), out());
        const Tree expected {{decode_path("caf\xe9.txt"), "e acute"}, {decode_path("caf\xe8.txt"), "e grave"}};
        QCOMPARE(read_tree(out()), expected);
        return;
    }
    QString refusal;
    try {
        extract_archive(path("a.tar"), out());
    } catch (const InvalidInputError& error) {
        refusal = error.message();
    }
    const Tree tree = read_tree(out());
    QStringList contents;
    for (const QByteArray& data : tree)
        contents << QString::fromLatin1(data);
    contents.sort();
    if (refusal.isEmpty()) {
        QCOMPARE(contents, (QStringList {"e acute", "e grave"}));
    } else {
        QVERIFY2(refusal.startsWith(QStringLiteral("이름이 다른 항목과 같은 파일로 풀리게 되어")), qPrintable(refusal));
        QCOMPARE(contents, QStringList {"e acute"});
    }
}

namespace {

// The byte sequences that UTF-8 decoders disagree on, each in a name of its own.
const QList<std::pair<const char*, QByteArray>> kDisputedNames {
    {"overlong two-byte slash",
     "a\xC0\xAF"
     "b"},
    {"overlong three-byte slash",
     "a\xE0\x80\xAF"
     "b"},
    {"surrogate pair in two three-byte sequences", "\xED\xA0\xBD\xED\xB8\x80.txt"},
    {"lone high surrogate", "\xED\xA0\x80.txt"},
    {"lone low surrogate", "\xED\xB0\x80.txt"},
    {"code point past U+10FFFF", "\xF4\x90\x80\x80.txt"},
    {"lead byte past U+10FFFF", "\xF5\x80\x80\x80.txt"},
    {"truncated sequence inside", "\xE2\x82.txt"},
    {"truncated sequence at the end", "x\xF0\x9F\x98"},
    {"valid four-byte character", "\xF0\x9F\x98\x80.txt"},
};

enum class NameForm { Ustar, GnuLongName, PaxPath, ZipUtf8 };

QByteArray archive_with_names(NameForm form, const QList<QByteArray>& names)
{
    QByteArray archive;
    if (form == NameForm::ZipUtf8) {
        std::vector<test_support::RawZipEntry> entries;
        for (const QByteArray& name : names) {
            test_support::RawZipEntry entry;
            entry.name = name;
            entry.data = "data of " + name;
            entry.flags = 0x0800;  // UTF-8 names
            entries.push_back(entry);
        }
        return test_support::raw_zip(entries);
    }
    for (const QByteArray& name : names) {
        const QByteArray data = "data of " + name;
        switch (form) {
        case NameForm::Ustar:
            archive += tar_member(name, '0', data);
            break;
        case NameForm::GnuLongName:
            archive += tar_member("././@LongLink", 'L', name + '\0') + tar_member("short", '0', data);
            break;
        case NameForm::PaxPath:
            archive += tar_pax({"path=" + name}) + tar_member("x", '0', data);
            break;
        case NameForm::ZipUtf8:
            break;
        }
    }
    return archive + tar_end();
}

}  // namespace

void TestTarInput::names_round_trip_to_their_bytes_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QList<QByteArray>>("names");
    const QList<std::pair<const char*, NameForm>> forms {{"ustar", NameForm::Ustar},
                                                         {"GNU long name", NameForm::GnuLongName},
                                                         {"pax path", NameForm::PaxPath},
                                                         {"ZIP UTF-8", NameForm::ZipUtf8}};
    for (const auto& [form_name, form] : forms) {
        for (const auto& [label, name] : kDisputedNames)
            QTest::addRow("%s, %s", form_name, label) << archive_with_names(form, {name}) << QList<QByteArray> {name};
        // The surrogate pair both ways in one archive: a decoder that joins the pair makes one file of two.
        const QList<QByteArray> pair {"\xED\xA0\xBD\xED\xB8\x80.txt", "\xF0\x9F\x98\x80.txt"};
        QTest::addRow("%s, surrogate pair beside its character", form_name) << archive_with_names(form, pair) << pair;
    }
}

// Where the platform takes bytes, every name is written with its own bytes: bytes that are not
// UTF-8 are escaped one by one on the way in and come back as themselves, and no decoder's
// repair joins two stored names into one file.
void TestTarInput::names_round_trip_to_their_bytes()
{
    QFETCH(QByteArray, archive);
    QFETCH(QList<QByteArray>, names);
    if (test_support::kWindows)
        QSKIP("Windows names are UTF-16: these bytes cannot be written as they are");
    test_support::write_file(path("a.bin"), archive);
    const QString message = error_text<Error>([&] { extract_archive(path("a.bin"), out()); });
    QVERIFY2(message.isEmpty(), qPrintable(message));
    Tree expected;
    for (const QByteArray& name : names)
        expected.insert(decode_path(name), "data of " + name);
    QCOMPARE(read_tree(out()), expected);
    QCOMPARE(error_text<Error>([&] { test_archive(path("a.bin")); }), QString());
}

namespace {

// An old GNU sparse header ("ustar  " magic, type 'S') whose map goes on in extension blocks.
QByteArray old_gnu_sparse_header(const QByteArray& name, std::uint64_t stored, std::uint64_t real_size,
                                 std::uint64_t offset, std::uint64_t size, bool extended)
{
    QByteArray block = tar_header(name, 'S', stored);
    test_support::tar_field(block, 257, 8, QByteArray("ustar  \0", 8));
    test_support::tar_field(block, 386, 12,
                            QByteArray::number(static_cast<qulonglong>(offset), 8).rightJustified(11, '0'));
    test_support::tar_field(block, 398, 12,
                            QByteArray::number(static_cast<qulonglong>(size), 8).rightJustified(11, '0'));
    block[482] = extended ? 1 : 0;
    test_support::tar_field(block, 483, 12,
                            QByteArray::number(static_cast<qulonglong>(real_size), 8).rightJustified(11, '0'));
    return test_support::tar_checksummed(block);
}

}  // namespace

void TestTarInput::sparse_map_behind_a_long_chain_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QByteArray>("content");  // of sparse.bin

    // 5,000 extension blocks, most of them empty: more than one piece of the stream.
    constexpr int kBlocks = 5000;
    QByteArray chain = old_gnu_sparse_header("sparse.bin", 5, 1000005, 1000000, 5, true);
    for (int i = 0; i < kBlocks; ++i) {
        QByteArray block(512, '\0');
        block[504] = i + 1 < kBlocks ? 1 : 0;
        chain += block;
    }
    QTest::newRow("old GNU map in 5,000 extension blocks") << tar_member("first.txt", '0', "one") + chain +
            tar_padded("hello") + tar_end() << QByteArray(1000000, '\0') + "hello";

    // A GNU 1.0 map of 100,000 one-byte pieces, each followed by a one-byte hole.
    constexpr int kPieces = 100000;
    QByteArray map = QByteArray::number(kPieces) + '\n';
    QByteArray data;
    QByteArray content(2 * kPieces, '\0');
    for (int i = 0; i < kPieces; ++i) {
        map += QByteArray::number(2 * i) + "\n1\n";
        data += static_cast<char>('a' + i % 26);
        content[2 * i] = static_cast<char>('a' + i % 26);
    }
    const QByteArray body = tar_padded(map) + data;
    QTest::newRow("GNU 1.0 map of 100,000 pieces in the data area") << tar_member("first.txt", '0', "one") +
            tar_pax({"GNU.sparse.major=1", "GNU.sparse.minor=0", "GNU.sparse.name=sparse.bin",
                     "GNU.sparse.realsize=" + QByteArray::number(2 * kPieces)}) +
            tar_member("GNUSparseFile.0/sparse.bin", '0', body) +
            tar_end() << content;
}

// The header check follows a sparse map of any length across the pieces of the stream, and
// takes the member for the regular file that it is.
void TestTarInput::sparse_map_behind_a_long_chain()
{
    QFETCH(QByteArray, archive);
    QFETCH(QByteArray, content);
    test_support::write_file(path("a.tar"), archive);
    const QString message = error_text<Error>([&] { extract_archive(path("a.tar"), out()); });
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(read_tree(out()), (Tree {{"first.txt", "one"}, {"sparse.bin", content}}));
    QCOMPARE(error_text<Error>([&] { test_archive(path("a.tar")); }), QString());
}

QTEST_GUILESS_MAIN(TestTarInput)
#include "test_tar_input.moc"
