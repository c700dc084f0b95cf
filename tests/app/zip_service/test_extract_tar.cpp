// Extraction of the TAR family: recognition through gzip, bzip2 and xz, refused member
// types, the plain-data policy for permissions and times, and the end of the member list.

#include "support/archive_builders.h"
#include "support/tar_blocks.h"
#include "support/temp_folder.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <bzlib.h>
#include <cstring>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace zip_service;
using test_support::error_text;
using test_support::read_tree;
using test_support::tar_dir;
using test_support::tar_file;
using test_support::tar_typed;
using test_support::TarMember;

using Tree = QMap<QString, QByteArray>;
Q_DECLARE_METATYPE(test_support::TarMember)

namespace {

struct stat status_of(const QString& path)
{
    struct stat status { };
#ifdef _WIN32
    struct _stat64 wide { };
    if (::_wstat64(test_support::wide(path), &wide) == 0) {
        status.st_mode = wide.st_mode;
        status.st_mtime = static_cast<time_t>(wide.st_mtime);
        status.st_atime = static_cast<time_t>(wide.st_atime);
    }
#else
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        status.st_mode = 0;
#endif
    return status;
}

}  // namespace

class TestExtractTar : public test_support::TempFolderTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void compressions_and_forms_data();
    void compressions_and_forms();
    void first_header_as_the_reader_bids_data();
    void first_header_as_the_reader_bids();
    void not_tar_data();
    void not_tar();
    void zero_block_is_an_empty_archive();
    void damaged_header_after_members_ends_the_list();
    void truncated_stream_fails_before_writing_data();
    void truncated_stream_fails_before_writing();
    void stream_checks_verified_to_the_end_data();
    void stream_checks_verified_to_the_end();
    void tiny_first_bzip2_stream_is_followed();
    void backslash_is_part_of_the_name();
    void names_in_every_header_form_data();
    void names_in_every_header_form();
    void member_types_by_their_flag_data();
    void member_types_by_their_flag();
    void existing_hard_link_is_replaced_not_written_through();
    void depth_is_not_limited_by_open_descriptors();

    void refused_third_member_data();
    void refused_third_member();
    void unsafe_member_names_data();
    void unsafe_member_names();

    void permissions_data();
    void permissions();
    void times_of_files_and_folders();
    void dot_members();

    void progress_over_members();
};

void TestExtractTar::initTestCase()
{
    ensure_utf8_locale();
}

void TestExtractTar::init()
{
    make_temp_folder();
}

void TestExtractTar::compressions_and_forms_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("filter");
    QTest::newRow("pax plain") << int(ARCHIVE_FORMAT_TAR_PAX_RESTRICTED) << int(ARCHIVE_FILTER_NONE);
    QTest::newRow("pax gzip") << int(ARCHIVE_FORMAT_TAR_PAX_RESTRICTED) << int(ARCHIVE_FILTER_GZIP);
    QTest::newRow("ustar bzip2") << int(ARCHIVE_FORMAT_TAR_USTAR) << int(ARCHIVE_FILTER_BZIP2);
    QTest::newRow("gnu xz") << int(ARCHIVE_FORMAT_TAR_GNUTAR) << int(ARCHIVE_FILTER_XZ);
}

void TestExtractTar::compressions_and_forms()
{
    QFETCH(int, format);
    QFETCH(int, filter);
    // The fixture's writer, not the reader: Korean round trips are test_round_trip's.
    SKIP_ON_WINDOWS("libarchive 3.6 on Windows writes no Korean TAR names from UTF-16");
    const QByteArray korean = QStringLiteral("자료/보고서.txt").toUtf8();
    test_support::write_tar(path("data.bin"),
                            {tar_dir("자료/"), tar_file(korean, "내용"), tar_file("empty", ""),
                             tar_file("big.bin", QByteArray(3 << 20, 'z'))},
                            format, filter);
    extract_archive(path("data.bin"), out());
    QCOMPARE(read_tree(out()),
             (Tree {{QStringLiteral("자료/"), {}},
                    {QStringLiteral("자료/보고서.txt"), "내용"},
                    {"empty", {}},
                    {"big.bin", QByteArray(3 << 20, 'z')}}));
}

void TestExtractTar::not_tar_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("filter");
    QTest::newRow("empty file") << QByteArray() << int(ARCHIVE_FILTER_NONE);
    QTest::newRow("short file") << QByteArray(100, '\0') << int(ARCHIVE_FILTER_NONE);
    QTest::newRow("text") << QByteArray("line\n").repeated(200) << int(ARCHIVE_FILTER_NONE);
    QTest::newRow("gzipped text") << QByteArray("line\n").repeated(200) << int(ARCHIVE_FILTER_GZIP);
    QTest::newRow("gzipped empty") << QByteArray() << int(ARCHIVE_FILTER_GZIP);
    QTest::newRow("xz text") << QByteArray("line\n").repeated(200) << int(ARCHIVE_FILTER_XZ);
}

void TestExtractTar::not_tar()
{
    QFETCH(QByteArray, content);
    QFETCH(int, filter);
    if (filter == ARCHIVE_FILTER_NONE)
        test_support::write_file(path("input"), content);
    else
        test_support::write_compressed(path("input"), content, filter);
    QCOMPARE(error_text<UnsupportedArchiveError>([&] { extract_archive(path("input"), out()); }),
             UnsupportedArchiveError::text());
    QVERIFY(!QFileInfo::exists(out()));
}

void TestExtractTar::first_header_as_the_reader_bids_data()
{
    QTest::addColumn<int>("mode_first_byte");  // -1: as written
    QTest::addColumn<QByteArray>("checksum_form");  // how the sum's six octal digits stand in the field
    QTest::addColumn<bool>("extracts");
    const QByteArray standard("DDDDDD\0 ", 8);
    // Detection took these for TAR and the reader then failed in its own English words.
    QTest::newRow("mode begins with a letter") << int('x') << standard << false;
    QTest::newRow("mode begins with 9") << int('9') << standard << false;
    QTest::newRow("checksum after a NUL") << -1 << QByteArray("\0DDDDDD ", 8) << false;
    // Refused alike before.
    QTest::newRow("checksum after a tab") << -1 << QByteArray("\tDDDDDD\0", 8) << false;
    QTest::newRow("checksum with a letter after it") << -1 << QByteArray("DDDDDD\0x", 8) << false;
    // What the reader takes.
    QTest::newRow("as written") << -1 << standard << true;
    QTest::newRow("checksum after a blank") << -1 << QByteArray(" DDDDDD\0", 8) << true;
    QTest::newRow("mode begins with a blank") << int(' ') << standard << true;
    QTest::newRow("mode in base-256") << 0x80 << standard << true;
    QTest::newRow("mode begins with 0xFF") << 0xFF << standard << true;
    QTest::newRow("mode begins with NUL") << 0 << standard << true;
}

// Detection decides TAR by the first header exactly as the reader will, so an archive is
// either read or refused as no format we know, never refused in the reader's own words.
void TestExtractTar::first_header_as_the_reader_bids()
{
    QFETCH(int, mode_first_byte);
    QFETCH(QByteArray, checksum_form);
    QFETCH(bool, extracts);
    QByteArray header = test_support::tar_header("one", '0', 1);
    if (mode_first_byte >= 0)
        header[100] = static_cast<char>(mode_first_byte);
    test_support::tar_field(header, 148, 8, "        ");
    unsigned sum = 0;
    for (const char byte : header)
        sum += static_cast<unsigned char>(byte);
    header.replace(148, 8,
                   QByteArray(checksum_form).replace("DDDDDD", QByteArray::number(sum, 8).rightJustified(6, '0')));
    test_support::write_file(path("one.tar"), header + test_support::tar_padded("1") + test_support::tar_end());
    if (extracts) {
        extract_archive(path("one.tar"), out());
        QCOMPARE(read_tree(out()), (Tree {{"one", "1"}}));
    } else {
        QCOMPARE(error_text<UnsupportedArchiveError>([&] { extract_archive(path("one.tar"), out()); }),
                 UnsupportedArchiveError::text());
        QVERIFY(!QFileInfo::exists(out()));
    }
}

void TestExtractTar::zero_block_is_an_empty_archive()
{
    test_support::write_file(path("zeros.tar"), QByteArray(512, '\0'));
    QList<int> seen;
    extract_archive(path("zeros.tar"), out(), [&](int percent) { seen << percent; });
    QCOMPARE(seen, (QList<int> {100}));
    QVERIFY(QFileInfo(out()).isDir());
    QVERIFY(QDir(out()).isEmpty());
}

void TestExtractTar::damaged_header_after_members_ends_the_list()
{
    test_support::write_tar(path("t.tar"),
                            {tar_file("one", "1"), tar_file("two", "2"), tar_file("three", "3"), tar_file("four", "4")},
                            ARCHIVE_FORMAT_TAR_USTAR);
    QByteArray bytes = test_support::read_file(path("t.tar"));
    bytes[2 * 1024 + 100] = 'X';  // the third header's mode field: its checksum no longer matches
    test_support::write_file(path("t.tar"), bytes);
    QList<int> seen;
    extract_archive(path("t.tar"), out(), [&](int percent) { seen << percent; });
    QCOMPARE(read_tree(out()), (Tree {{"one", "1"}, {"two", "2"}}));
    QCOMPARE(seen, (QList<int> {50, 100, 100}));

    // Damaged at the very start it is no TAR archive at all.
    bytes = test_support::read_file(path("t.tar"));
    bytes[100] = 'X';
    test_support::write_file(path("start.tar"), bytes);
    QCOMPARE(error_text<UnsupportedArchiveError>([&] { extract_archive(path("start.tar"), path("start")); }),
             UnsupportedArchiveError::text());
}

void TestExtractTar::truncated_stream_fails_before_writing_data()
{
    QTest::addColumn<int>("filter");
    QTest::newRow("plain") << int(ARCHIVE_FILTER_NONE);
    QTest::newRow("gzip") << int(ARCHIVE_FILTER_GZIP);
}

void TestExtractTar::truncated_stream_fails_before_writing()
{
    QFETCH(int, filter);
    QByteArray noise;
    for (unsigned i = 0; i < 200000; ++i)
        noise.append(static_cast<char>((i * 2654435761u) >> 24));
    test_support::write_tar(path("t"), {tar_file("first", "1"), tar_file("noise", noise), tar_file("last", "3")},
                            ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, filter);
    const QByteArray whole = test_support::read_file(path("t"));
    test_support::write_file(path("t"), whole.left(whole.size() / 2));
    // The member list is read whole first: a stream that ends early fails with nothing written.
    // (The reader's own error, or its refusal to open a stream that ends within its first buffer.)
    const QString message = error_text<Error>([&] { extract_archive(path("t"), out()); });
    QVERIFY(!message.isEmpty());
    QVERIFY(message != UnsupportedArchiveError::text());
    QVERIFY(!QFileInfo::exists(out()));
    // The test reads and judges as extraction does, and writes nothing.
    QCOMPARE(error_text<Error>([&] { test_archive(path("t")); }), message);
    // Windows deletes no file that is still open: a failed job lets go of its archive.
    QVERIFY2(QFile::remove(path("t")), "the archive is still open");
}

void TestExtractTar::refused_third_member_data()
{
    QTest::addColumn<TarMember>("member");
    QTest::addColumn<QString>("message");
    const QString links = QStringLiteral("보안을 위해 링크가 포함된 TAR 파일은 해제하지 않습니다.\n항목: ");
    const QString special = QStringLiteral("보안을 위해 특수 파일이 포함된 TAR 파일은 해제하지 않습니다.\n항목: ");
    TarMember symlink = tar_typed("docs/link", AE_IFLNK);
    symlink.symlink = "/etc/passwd";
    QTest::newRow("symlink") << symlink << links + "docs/link";
    TarMember hardlink = tar_file("docs/hard", "");
    hardlink.hardlink = "docs/a.txt";
    QTest::newRow("hard link") << hardlink << links + "docs/hard";
    QTest::newRow("character device") << tar_typed("docs/null", AE_IFCHR) << special + "docs/null";
    QTest::newRow("block device") << tar_typed("docs/disk", AE_IFBLK) << special + "docs/disk";
    QTest::newRow("fifo") << tar_typed("docs/pipe", AE_IFIFO) << special + "docs/pipe";
    // The name is judged before the type.
    TarMember unsafe_link = tar_typed("../link", AE_IFLNK);
    unsafe_link.symlink = "x";
    QTest::newRow("link with unsafe name") << unsafe_link << QStringLiteral("안전하지 않은 압축 경로입니다:\n../link");
}

void TestExtractTar::refused_third_member()
{
    QFETCH(TarMember, member);
    QFETCH(QString, message);
    test_support::write_tar(path("bad.tgz"),
                            {tar_dir("docs/"), tar_file("docs/a.txt", "a"), member, tar_file("docs/z.txt", "z")},
                            ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP);
    QCOMPARE(error_text<InvalidInputError>([&] { extract_archive(path("bad.tgz"), out()); }), message);
    QCOMPARE(read_tree(out()), (Tree {{"docs/", {}}, {"docs/a.txt", "a"}}));
    // The test reads and judges as extraction does, and writes nothing.
    QCOMPARE(error_text<Error>([&] { test_archive(path("bad.tgz")); }), message);

    // Without the offending member the same archive extracts.
    test_support::write_tar(path("good.tgz"),
                            {tar_dir("docs/"), tar_file("docs/a.txt", "a"), tar_file("docs/z.txt", "z")},
                            ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP);
    extract_archive(path("good.tgz"), path("good"));
    QCOMPARE(read_tree(path("good")), (Tree {{"docs/", {}}, {"docs/a.txt", "a"}, {"docs/z.txt", "z"}}));
}

void TestExtractTar::unsafe_member_names_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("parent") << QByteArray("../evil.txt");
    QTest::newRow("absolute") << QByteArray("/etc/x");
    QTest::newRow("drive") << QByteArray("C:/x.txt");
    QTest::newRow("parent inside") << QByteArray("a/../b");
}

void TestExtractTar::unsafe_member_names()
{
    QFETCH(QByteArray, name);
    test_support::write_tar(path("bad.tar"), {tar_file("first.txt", "1"), tar_file(name, "evil")});
    QCOMPARE(error_text<InvalidInputError>([&] { extract_archive(path("bad.tar"), out()); }),
             QStringLiteral("안전하지 않은 압축 경로입니다:\n") + QString::fromUtf8(name));
    QCOMPARE(read_tree(folder()).keys(), (QStringList {"bad.tar", "out/", "out/first.txt"}));
}

void TestExtractTar::permissions_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("expected");
    QTest::newRow("setuid everything") << 04777u << 0755u;
    QTest::newRow("setuid 4755") << 04755u << 0755u;
    QTest::newRow("group write") << 0664u << 0644u;
    QTest::newRow("read only") << 0400u << 0600u;
    QTest::newRow("group only") << 0070u << 0640u;
    QTest::newRow("execute without owner execute") << 0611u << 0600u;
    QTest::newRow("nothing") << 0000u << 0600u;
}

void TestExtractTar::permissions()
{
    QFETCH(uint, mode);
    QFETCH(uint, expected);
    test_support::write_tar(path("m.tar"), {tar_file("f", "data", mode)});
    extract_archive(path("m.tar"), out());
    QCOMPARE(uint(status_of(out() + "/f").st_mode & 07777), test_support::reported_mode(expected));
}

void TestExtractTar::times_of_files_and_folders()
{
    TarMember folder = tar_dir("old/");
    folder.mode = 0700;
    folder.mtime = 946684800;  // 2000-01-01
    TarMember file = tar_file("old/f", "x", 04777);
    file.mtime = 978307200;  // 2001-01-01
    TarMember later = tar_file("late", "y");
    later.mtime = 1234567890;
    test_support::write_tar(path("t.tar"), {folder, file, later});
    const test_support::UmaskScope mask(022);
    extract_archive(path("t.tar"), out());
    const struct stat f = status_of(out() + "/old/f");
    QCOMPARE(unsigned(f.st_mode & 07777), test_support::reported_mode(0755));
    QCOMPARE(f.st_mtime, time_t(978307200));
    QCOMPARE(f.st_atime, time_t(978307200));
    QCOMPARE(status_of(out() + "/late").st_mtime, time_t(1234567890));
    // A folder's own bits are not applied; its time is set when its member comes.
    const struct stat d = status_of(out() + "/old");
    QCOMPARE(unsigned(d.st_mode & 07777), test_support::reported_mode(0755, true));
    if (!test_support::kWindows)  // there, writing the folder's files moves its access time on
        QCOMPARE(d.st_atime, time_t(946684800));
}

void TestExtractTar::dot_members()
{
    TarMember dot = tar_dir("./");
    dot.mtime = 946684800;
    test_support::write_tar(path("dot.tar"), {dot, tar_file("./a/./b.txt", "b"), tar_file("...x", "x")});
    extract_archive(path("dot.tar"), out());
    QCOMPARE(read_tree(out()), (Tree {{"a/", {}}, {"a/b.txt", "b"}, {"...x", "x"}}));

    test_support::write_tar(path("dotfile.tar"), {tar_file(".", "not a folder")});
    QVERIFY(!error_text<FileSystemError>([&] { extract_archive(path("dotfile.tar"), path("dotfile")); }).isEmpty());
    QVERIFY(!QFileInfo::exists(path("dotfile")));
}

void TestExtractTar::progress_over_members()
{
    test_support::write_tar(path("three.tbz2"), {tar_file("a", "1"), tar_file("b", "2"), tar_file("c", "3")},
                            ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_BZIP2);
    QList<int> seen;
    extract_archive(path("three.tbz2"), out(), [&](int percent) { seen << percent; });
    QCOMPARE(seen, (QList<int> {33, 66, 100, 100}));
}

QTEST_GUILESS_MAIN(TestExtractTar)
void TestExtractTar::stream_checks_verified_to_the_end_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("from_end");  // which byte, counted from the end, is flipped
    // The gzip trailer: CRC-32, then the size. Reading that stops at the TAR end blocks never sees it.
    QTest::newRow("gzip CRC") << int(ARCHIVE_FILTER_GZIP) << 8;
    QTest::newRow("gzip size") << int(ARCHIVE_FILTER_GZIP) << 1;
    // The last bytes of a bzip2 stream hold its combined CRC.
    QTest::newRow("bzip2 stream CRC") << int(ARCHIVE_FILTER_BZIP2) << 3;
    // Inside the xz stream's data: its check (or the decoder) must catch it.
    QTest::newRow("xz data") << int(ARCHIVE_FILTER_XZ) << 200;
}

// A flipped byte that the TAR members never show: the job fails, and since the member list
// is read (and verified) whole first, nothing is written.
void TestExtractTar::stream_checks_verified_to_the_end()
{
    QFETCH(int, filter);
    QFETCH(int, from_end);
    QByteArray noise;
    for (unsigned i = 0; i < 20000; ++i)
        noise.append(static_cast<char>((i * 2654435761u) >> 24));
    test_support::write_tar(path("t"), {tar_file("a.txt", "hello"), tar_file("noise", noise)},
                            ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, filter);
    QByteArray bytes = test_support::read_file(path("t"));
    test_support::write_file(path("good"), bytes);
    extract_archive(path("good"), path("good_out"));  // the harmless twin unpacks
    QCOMPARE(read_tree(path("good_out")).value("a.txt"), QByteArray("hello"));

    bytes[bytes.size() - from_end] = static_cast<char>(bytes.at(bytes.size() - from_end) ^ 0x10);
    test_support::write_file(path("t"), bytes);
    const QString message = error_text<Error>([&] { extract_archive(path("t"), out()); });
    QVERIFY2(!message.isEmpty(), "a damaged stream was reported as success");
    QVERIFY(message != UnsupportedArchiveError::text());
    QVERIFY(!QFileInfo::exists(out()));
    QVERIFY2(QFile::remove(path("t")), "the archive is still open");
}

// Two bzip2 streams, the first shorter than one TAR block: the TAR test reads on into the second.
void TestExtractTar::tiny_first_bzip2_stream_is_followed()
{
    test_support::write_tar(path("plain.tar"), {tar_file("a.txt", "hello")}, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED,
                            ARCHIVE_FILTER_NONE);
    const QByteArray tar = test_support::read_file(path("plain.tar"));
    QByteArray joined;
    for (const QByteArray& piece : {tar.left(100), tar.mid(100)}) {
        QByteArray stream(piece.size() + 1024, '\0');
        unsigned size = static_cast<unsigned>(stream.size());
        QCOMPARE(BZ2_bzBuffToBuffCompress(stream.data(), &size, const_cast<char*>(piece.constData()),
                                          static_cast<unsigned>(piece.size()), 9, 0, 0),
                 BZ_OK);
        joined += stream.left(static_cast<qsizetype>(size));
    }
    test_support::write_file(path("two.tar.bz2"), joined);
    extract_archive(path("two.tar.bz2"), out());
    QCOMPARE(read_tree(out()), (Tree {{"a.txt", "hello"}}));
}

void TestExtractTar::member_types_by_their_flag_data()
{
    QTest::addColumn<char>("flag");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("regular") << '0' << true;
    QTest::newRow("old-style regular") << '\0' << true;
    QTest::newRow("contiguous") << '7' << true;
    QTest::newRow("unknown Z") << 'Z' << false;
}

// libarchive reads a type flag it does not know as a regular file: only the regular kinds
// are written; anything else is refused by name.
void TestExtractTar::member_types_by_their_flag()
{
    QFETCH(char, flag);
    QFETCH(bool, accepted);
    test_support::write_tar(path("t.tar"), {tar_file("odd.txt", "data")}, ARCHIVE_FORMAT_TAR_USTAR,
                            ARCHIVE_FILTER_NONE);
    QByteArray bytes = test_support::read_file(path("t.tar"));
    bytes[156] = flag;
    std::memset(bytes.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += static_cast<unsigned char>(bytes[i]);
    const QByteArray checksum = QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2);
    std::memcpy(bytes.data() + 148, checksum.constData(), 8);
    test_support::write_file(path("t.tar"), bytes);

    const QString message = error_text<InvalidInputError>([&] { extract_archive(path("t.tar"), out()); });
    QCOMPARE(error_text<Error>([&] { test_archive(path("t.tar")); }), message);
    if (accepted) {
        QCOMPARE(message, QString());
        QCOMPARE(read_tree(out()), (Tree {{"odd.txt", "data"}}));
    } else {
        QCOMPARE(message, QStringLiteral("지원하지 않는 TAR 항목 형식이 포함되어 있습니다.\n항목: odd.txt"));
        QVERIFY(!QFileInfo::exists(out() + "/odd.txt"));
    }
}

// On Linux and macOS a backslash is an ordinary character in a name, as GNU tar writes it.
void TestExtractTar::backslash_is_part_of_the_name()
{
    test_support::write_tar(path("b.tar"), {tar_file("dir\\win.txt", "w")}, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED,
                            ARCHIVE_FILTER_NONE);
    extract_archive(path("b.tar"), out());
    if (test_support::kWindows)  // where a backslash separates folders
        QCOMPARE(read_tree(out()), (Tree {{"dir/", ""}, {"dir/win.txt", "w"}}));
    else
        QCOMPARE(read_tree(out()), (Tree {{"dir\\win.txt", "w"}}));
}

namespace {

// A header block as GNU tar writes it by default ("ustar  \0" magic), and the POSIX one with
// its name split into prefix and name.

QByteArray gnu_header(const QByteArray& name, char type, std::uint64_t size)
{
    QByteArray block = test_support::tar_header(name, type, size);
    test_support::tar_field(block, 257, 8, QByteArray("ustar  \0", 8));
    return test_support::tar_checksummed(block);
}

QByteArray posix_header_with_prefix(const QByteArray& prefix, const QByteArray& name, std::uint64_t size)
{
    QByteArray block = test_support::tar_header(name, '0', size);
    test_support::tar_field(block, 345, 155, prefix);
    return test_support::tar_checksummed(block);
}

}  // namespace

void TestExtractTar::names_in_every_header_form_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("expected");  // the file's name, its content "x"
    using test_support::tar_padded;
    const QByteArray korean = QStringLiteral("사진 모음/보고서.txt").toUtf8();
    const QByteArray data = tar_padded("x");
    QTest::newRow("ustar name") << test_support::tar_member(korean, '0', "x") + test_support::tar_end()
                                << QStringLiteral("사진 모음/보고서.txt");
    // What `tar czf` writes: GNU headers, UTF-8 names, no pax records.
    QTest::newRow("GNU header") << gnu_header(korean, '0', 1) + data + test_support::tar_end()
                                << QStringLiteral("사진 모음/보고서.txt");
    const QByteArray long_name = QStringLiteral("긴 이름 ").repeated(12).toUtf8() + "끝.txt";
    QTest::newRow("GNU long name") << gnu_header("././@LongLink", 'L', long_name.size() + 1) +
            tar_padded(long_name + '\0') + gnu_header(long_name.left(100), '0', 1) + data +
            test_support::tar_end() << QString::fromUtf8(long_name);
    QTest::newRow("ustar prefix") << posix_header_with_prefix(QStringLiteral("사진 모음").toUtf8(),
                                                              QStringLiteral("보고서.txt").toUtf8(), 1) +
            data + test_support::tar_end()
                                  << QStringLiteral("사진 모음/보고서.txt");
    QTest::newRow("pax path") << test_support::tar_pax({"path=" + korean}) +
            test_support::tar_member("x.txt", '0', "x") + test_support::tar_end()
                              << QStringLiteral("사진 모음/보고서.txt");
    // An old Korean writer's code page 949 ("한글"): not UTF-8, so the system's code page reads it
    // on Windows; elsewhere the bytes stay as they are (the name round-trip tests).
    if (test_support::kWindows) {
        const QByteArray cp949("\xC7\xD1\xB1\xDB.txt");
        QTest::newRow("code page bytes") << gnu_header(cp949, '0', 1) + data + test_support::tar_end()
                                         << QString::fromLocal8Bit(cp949);
    }
}

// Names as every TAR writer stores them come out as the writer meant them: UTF-8 read as UTF-8
// in every header form, on every platform.
void TestExtractTar::names_in_every_header_form()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, expected);
    test_support::write_file(path("names.tar"), archive);
    extract_archive(path("names.tar"), out());
    const Tree tree = read_tree(out());
    QVERIFY2(tree.contains(expected), qPrintable(QStringList(tree.keys()).join(" | ")));
    QCOMPARE(tree.value(expected), QByteArray("x"));
}

// Unpacking into an existing folder where a hard link stands at a member's name: the name
// gets a new file; the file the link shares with a place outside the folder is untouched.
void TestExtractTar::existing_hard_link_is_replaced_not_written_through()
{
    test_support::write_file(path("outside.txt"), "keep");
    QVERIFY(QDir().mkpath(out()));
    QVERIFY(test_support::make_hard_link(path("outside.txt"), out() + "/a.txt"));
    test_support::write_tar(path("h.tar"), {tar_file("a.txt", "new")}, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED,
                            ARCHIVE_FILTER_NONE);
    extract_archive(path("h.tar"), out());
    QCOMPARE(test_support::read_file(out() + "/a.txt"), QByteArray("new"));
    QCOMPARE(test_support::read_file(path("outside.txt")), QByteArray("keep"));
}

// 300 levels under a limit of 64 open files: the writer keeps no descriptor per level.
void TestExtractTar::depth_is_not_limited_by_open_descriptors()
{
#ifdef _WIN32
    QSKIP("descriptor limits are POSIX; the Windows tree opens no folders");
#else
    QByteArray name;
    for (int i = 0; i < 300; ++i)
        name += "d/";
    test_support::write_tar(path("deep.tar"), {tar_file(name + "f.txt", "deep")}, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED,
                            ARCHIVE_FILTER_NONE);
    struct rlimit saved { };
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    QString message;
    try {
        extract_archive(path("deep.tar"), out());
    } catch (const Error& error) {
        message = error.message();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(test_support::read_file(out() + "/" + QString::fromLatin1(name) + "f.txt"), QByteArray("deep"));
#endif
}

#include "test_extract_tar.moc"
