// Archives we write, checked by other tools: their own tests, listings and a round trip
// through GNU tar / unzip that must give back the same tree.

#include "support/archive_readers.h"
#include "zip_service/zip_service.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <climits>

using namespace zip_service;
using namespace test_support;

namespace {

// Names, contents and empty folders of a tree, and for TAR the permission bits.
QMap<QString, QString> modes_of(const QString& root)
{
    // Keys are paths relative to root, so the source tree and a copy extracted elsewhere give
    // equal maps when their modes agree. The root folder itself is not in the map, since the
    // iterator yields only what lies below it.
    QMap<QString, QString> modes;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        // An entry whose stat call fails gets no key at all, so a later comparison fails on the
        // missing path instead of on a made-up mode.
        struct stat st { };
#ifdef _WIN32
        // The other branch uses lstat, which gives the mode of a symbolic link itself and also
        // works when its target is gone. The mask 07777 drops the file type and keeps set-uid,
        // set-gid, sticky and the nine rwx bits; base 8 makes a failed comparison print as 755 and
        // not 493.
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
#else
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
#endif
            modes.insert(base.relativeFilePath(path), QString::number(st.st_mode & 07777, 8));
    }
    return modes;
}

// A linear congruential generator with a fixed seed, so each run gets the same bytes and a shorter
// result is a prefix of a longer one. Tests rely on this when they compare what comes back with
// what was written.
QByteArray pseudo_random(int size)
{
    QByteArray data(size, '\0');
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, which the generator depends on; a
        // signed type would make the overflow undefined.
        state = state * 1103515245u + 12345u;
        // About one byte in seven becomes 'x' and the others take the top eight bits of the state,
        // so the data compresses a little but stays close to its full size. The first state is
        // 3554416254; shifted right by 16 it is 54236, which is 7 × 7748, so the first byte is
        // 'x'.
        data[i] = static_cast<char>((state >> 16) % 7 == 0 ? 'x' : (state >> 24));
    }
    return data;
}

}  // namespace

// Qt Test runs initTestCase first, then each private slot once per row of its _data partner. The
// rows share one source tree and the archives built from it, so a test must not change either: a
// later row would see the change.
class TestCreatePeers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void accepted_by_other_tools_data();
    void accepted_by_other_tools();
    void round_trip_gives_back_the_tree_data();
    void round_trip_gives_back_the_tree();
    void many_entries_accepted_by_other_tools_data();
    void many_entries_accepted_by_other_tools();
    void names_stored_whole_data();
    void names_stored_whole();
    void gzip_members_read_by_every_reader_data();
    void gzip_members_read_by_every_reader();
    void large_entries_read_by_every_reader_data();
    void large_entries_read_by_every_reader();

private:
    // Builds the archive of the shared tree on the first request for a format and hands out the
    // same path after that.
    QString archive_for(const QString& format);
    // Empty until the first row that needs it has built the archive; the emptiness is the only
    // "not built yet" mark, and the same holds for large_entries_zip_.
    QString many_entries_zip_;
    QString large_entries_zip_;
    // Each key serves twice: as the path below dir_ where the content is written and as the entry
    // name inside the archive.
    QMap<QString, QByteArray> large_entries_;

    // Holds the source trees and the shared archives, and is removed with the test object.
    QTemporaryDir dir_;
    QString tree_;
    // Format name to the path of its finished archive.
    QHash<QString, QString> archives_;
};

// Builds the tree that the archive_for tests share. Each entry stands for one case a writer can
// get wrong: names that are not ASCII, long names, empty folders, empty files, streamed files and
// unusual modes.
void TestCreatePeers::initTestCase()
{
    ensure_utf8_locale();
    QVERIFY(dir_.isValid());
    tree_ = dir_.filePath(QStringLiteral("트리"));
    write_file(tree_ + QStringLiteral("/한글 폴더/보고서 최종.txt"), QStringLiteral("내용").toUtf8());
    // With the folder in front this is 151 bytes, and the last part alone is 144, more than the
    // 100 bytes of a TAR header's name field. Splitting at the slash into prefix and name cannot
    // help.
    write_file(tree_ + "/" + QString(140, QLatin1Char('n')) + ".txt", "long name");
    // The whole path is 221 bytes, and no slash splits it into a prefix of at most 155 bytes and a
    // name of at most 100. Cutting before the b folder leaves a name of 108; cutting before
    // end.txt leaves a prefix of 213.
    write_file(tree_ + "/deep/" + QString(100, QLatin1Char('a')) + "/" + QString(100, QLatin1Char('b')) + "/end.txt",
               "deep");
    // An empty folder comes back from an archive only if it has an entry of its own, because no
    // file path implies it.
    QVERIFY(QDir().mkpath(tree_ + "/empty"));
    QVERIFY(QDir().mkpath(tree_ + "/deep/also empty"));
    write_file(tree_ + "/random.bin", pseudo_random(700000));
    // Large enough to be streamed in blocks that several cores deflate.
    write_file(tree_ + "/large.bin", pseudo_random(1500000) + QByteArray("compressible line\n").repeated(120000));
    // Streamed too, but small once compressed: its header is still in the output buffer when
    // its CRC and sizes are written into it.
    write_file(tree_ + "/repeated.txt", QByteArray("the same line again\n").repeated(70000));
    // An entry with no data at all: its sizes are zero and the next header follows directly.
    write_file(tree_ + "/zero.bin", QByteArray());
    write_file(tree_ + "/run.sh", "#!/bin/sh\necho hi\n");
    write_file(tree_ + "/private.txt", "secret");
    // The modes are set explicitly after writing, because the mode of a new file depends on the
    // umask of whoever runs the tests.
    QCOMPARE(::chmod(QFile::encodeName(tree_ + "/run.sh").constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(tree_ + "/private.txt").constData(), 0600), 0);
    // A folder's mode differs from the default too, so the round trip also proves that folder
    // entries carry their permissions.
    QCOMPARE(::chmod(QFile::encodeName(tree_ + "/empty").constData(), 0750), 0);
    // Lies outside the tree, so the archives have two selected items at their top level, a folder
    // and a single file.
    write_file(dir_.filePath("top.txt"), "top level file");
}

QString TestCreatePeers::archive_for(const QString& format)
{
    if (!archives_.contains(format)) {
        // The archives go into a folder beside the tree and not into it; otherwise an archive made
        // later would contain the earlier ones and the round trip would no longer match.
        const QString output = dir_.filePath("archives/out") + archive_extension(format);
        // The path kept is the one create_archive returns, and the tests use that one.
        archives_.insert(format, create_archive({tree_, dir_.filePath("top.txt")}, output, format));
    }
    return archives_.value(format);
}

void TestCreatePeers::accepted_by_other_tools_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // The first string of each list is the program and the rest its arguments: the python3 list
    // becomes the row "zip python3" with "-m", "zipfile", "-t". The archive's path is not in the
    // list, as the test appends it.
    const QStringList zip_checks[] = {
        {"unzip", "-t"}, {"python3", "-m", "zipfile", "-t"}, {"7z", "t"}, {"bsdtar", "-tf"}};
    for (const QStringList& check : zip_checks)
        QTest::addRow("zip %s", qPrintable(check.first())) << "zip" << check.first() << check.mid(1);
    // Three readers with separate TAR code look at each of the three wrappers, which gives nine
    // rows.
    for (const char* format : {"tar", "tgz", "tbz2"}) {
        QTest::addRow("%s bsdtar", format) << format << "bsdtar" << QStringList {"-tf"};
        QTest::addRow("%s tar", format) << format << "tar" << QStringList {"-tf"};
        QTest::addRow("%s 7z", format) << format << "7z" << QStringList {"t"};
    }
    // gzip and bzip2 check only the compressed layer, its checksums and its end, and know nothing
    // of the TAR inside.
    QTest::addRow("tgz gzip") << "tgz"
                              << "gzip" << QStringList {"-t"};
    QTest::addRow("tbz2 bzip2") << "tbz2"
                                << "bzip2" << QStringList {"-t"};
}

void TestCreatePeers::accepted_by_other_tools()
{
    QFETCH(QString, format);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    // A missing tool skips its row instead of failing it, so the suite still runs on a machine
    // with only some of the tools.
    if (!has_tool(program))
        QSKIP(qPrintable(program + " is not installed"));
    // The path goes last, which suits every tool in the table; QFETCH made a local copy of the
    // list, so appending leaves the table as it was.
    const ToolResult result = run_tool(program, arguments << archive_for(format));
    QVERIFY2(result.exit_code == 0, qPrintable(result.output));
}

void TestCreatePeers::many_entries_accepted_by_other_tools_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // The added q keeps unzip from printing a line for each of the tens of thousands of entries.
    QTest::newRow("unzip") << "unzip" << QStringList {"-tq"};
    QTest::newRow("7z") << "7z" << QStringList {"t"};
    QTest::newRow("python") << "python3" << QStringList {"-m", "zipfile", "-t"};
}

// Past 65,535 entries the end record only says "see ZIP64": the ZIP64 end records must be
// there even though no offset or size needs them.
void TestCreatePeers::many_entries_accepted_by_other_tools()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    if (!has_tool(program))
        QSKIP(qPrintable(program + " is not installed"));
    // Creating the files is slow, so the first row that finds its tool does it for all. The member
    // is set only at the end; if a check fails halfway, the next row starts again over the files
    // already there.
    if (many_entries_zip_.isEmpty()) {
        const QString folder = dir_.filePath("many");
        // 70 folders of 1,000 files make 70,000 files, above 65,535 even before the folders are
        // counted.
        for (int sub = 0; sub < 70; ++sub) {
            const QString subfolder = folder + QStringLiteral("/%1").arg(sub);
            QVERIFY(QDir().mkpath(subfolder));
            for (int i = 0; i < 1000; ++i) {
                QFile file(subfolder + QStringLiteral("/%1.txt").arg(i));
                // Opening for writing is enough to create the file, and the destructor closes it.
                // The files stay empty, so only the number of entries goes past a limit of the old
                // format.
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        many_entries_zip_ = create_archive({folder}, dir_.filePath("many.zip"), "zip");
    }
    const ToolResult result = run_tool(program, arguments << many_entries_zip_);
    // Only the tail of the output goes into the message, since a tool may print something for each
    // entry.
    QVERIFY2(result.exit_code == 0, qPrintable(result.output.right(2000)));
}

namespace {

// Every entry name as raw bytes, the way libarchive hands them over.
[[maybe_unused]] QList<QByteArray> raw_names(const QString& archive)
{
    // An archive that cannot be opened gives an empty list, and one that breaks off or raises a
    // warning gives the names read until then. Callers must therefore check the number of names as
    // well as their presence.
    QList<QByteArray> names;
    struct archive* reader = archive_read_new();
    archive_read_support_filter_all(reader);
    archive_read_support_format_all(reader);
    if (archive_read_open_filename(reader, QFile::encodeName(archive).constData(), 65536) == ARCHIVE_OK) {
        // The entry belongs to the reader and is reused for the next header, so each name is
        // copied into a QByteArray at once and the entry is never freed here.
        archive_entry* entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK)
            names << QByteArray(archive_entry_pathname(entry));
    }
    // Closes the file as well, and is reached whether or not the open succeeded.
    archive_read_free(reader);
    return names;
}

}  // namespace

void TestCreatePeers::names_stored_whole_data()
{
    // The names are checked through libarchive in each row; the checker only adds a second opinion
    // on the archive's structure, and in the tgz row only on the gzip layer.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("checker");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("zip") << "zip"
                         << "7z" << QStringList {"t"};
    QTest::newRow("tar") << "tar"
                         << "tar" << QStringList {"-tf"};
    QTest::newRow("tgz") << "tgz"
                         << "gzip" << QStringList {"-t"};
}

// A tree deeper than PATH_MAX and a name that is not UTF-8 are stored whole, as their own
// bytes, and the archive still passes the other tools' checks.
void TestCreatePeers::names_stored_whole()
{
#ifdef _WIN32
    QSKIP("names that are not UTF-8 cannot exist on Windows, whose names are UTF-16");
#else
    QFETCH(QString, format);
    QFETCH(QString, checker);
    QFETCH(QStringList, arguments);
    // Each row has a folder of its own, as this tree cannot be handled by ordinary paths and must
    // stay apart from the shared one.
    QTemporaryDir dir;
    const QString root = dir.filePath("names");
    QVERIFY(QDir().mkpath(root));
    // The byte 0xff never occurs in UTF-8, so a writer that passes the name through a text
    // conversion would alter it.
    const QByteArray bad_name("bad\xff.txt");
    write_file(root + "/ok.txt", "ok");
    {
        // The folder is opened once, and the names below it are then given relative to the
        // descriptor as raw bytes, without passing through QString.
        const int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        const int file = ::openat(folder, bad_name.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(file >= 0);
        QCOMPARE(::write(file, "bad", 3), ssize_t(3));
        ::close(file);
        // Twenty-five levels of 200-byte names: far past PATH_MAX, reachable only step by step.
        int current = folder;
        // Not used to reach anything; it only follows the path so that its length can be checked
        // below.
        QByteArray deep_name = "names";
        const QByteArray level(200, 'd');
        // Each call sees a single 200-byte name, which is within the limit for one name, while the
        // full path grows by 201 bytes per level.
        for (int i = 0; i < 25; ++i) {
            QCOMPARE(::mkdirat(current, level.constData(), 0755), 0);
            const int next = ::openat(current, level.constData(), O_RDONLY | O_DIRECTORY);
            QVERIFY(next >= 0);
            ::close(current);
            // The parent is closed only after its child is open, so one descriptor walks down the
            // tree. The first round closes the one opened for the root, which is why it has no
            // close of its own.
            current = next;
            deep_name += "/" + level;
        }
        const int end = ::openat(current, "end.txt", O_WRONLY | O_CREAT, 0644);
        QVERIFY(end >= 0);
        QCOMPARE(::write(end, "deep", 4), ssize_t(4));
        ::close(end);
        ::close(current);
        // 5 + 25 × 201 = 5,030 bytes, against 4,096 on Linux. If the limit were higher, the test
        // would prove nothing, so it stops here.
        QVERIFY(deep_name.size() > PATH_MAX);
    }

    const QString archive = create_archive({root}, dir.filePath("out"), format);
    const QList<QByteArray> names = raw_names(archive);
    // The message gives the number of names read: zero points to an archive that could not be
    // read, any other number to a name that was changed or left out.
    QVERIFY2(names.contains("names/" + bad_name), qPrintable(QString::number(names.size())));
    // Built again from its parts because deep_name ended with the block above.
    QByteArray deep = "names";
    for (int i = 0; i < 25; ++i)
        deep += "/" + QByteArray(200, 'd');
    QVERIFY(names.contains(deep + "/end.txt"));
    // The sum is 29. It catches entries stored twice or dropped, which the two lookups above would
    // miss.
    QCOMPARE(names.size(), 1 + 2 + 25 + 1);  // the root, two files, 25 folders, the deep file

    // The skip comes after the name checks, which need no outside tool and so run everywhere.
    if (!has_tool(checker))
        QSKIP(qPrintable(checker + " is not installed"));
    const ToolResult result = run_tool(checker, arguments << archive);
    QVERIFY2(result.exit_code == 0, qPrintable(result.output.right(2000)));
    // QTemporaryDir cannot remove a tree past PATH_MAX; the shell's rm can.
    run_tool("rm", {"-rf", root});
#endif
}

void TestCreatePeers::round_trip_gives_back_the_tree_data()
{
    QTest::addColumn<QString>("format");
    for (const char* format : {"zip", "tar", "tgz", "tbz2"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void TestCreatePeers::round_trip_gives_back_the_tree()
{
    QFETCH(QString, format);
    // ZIP and TAR differ twice here: in the tool that extracts and in whether modes are compared.
    const bool zip = format == "zip";
    const QString program = zip ? QStringLiteral("unzip") : QStringLiteral("tar");
    if (!has_tool(program))
        QSKIP(qPrintable(program + " is not installed"));
    QTemporaryDir out;
    const QString archive = archive_for(format);
    // GNU tar is given no compression flag, as it recognises gzip and bzip2 by itself when reading
    // a file; one command serves all three TAR formats.
    const ToolResult result = zip ? run_tool("unzip", {"-q", archive, "-d", out.path()})
                                  : run_tool("tar", {"-xf", archive, "-C", out.path()});
    QVERIFY2(result.exit_code == 0, qPrintable(result.output));

    // A selected folder is stored under its own name, not its full path, so it reappears directly
    // below the extraction folder.
    const QString copy = out.filePath(QStringLiteral("트리"));
    QCOMPARE(tree_of(copy), tree_of(tree_));
    QCOMPARE(read_file(out.filePath("top.txt")), QByteArray("top level file"));
    // For an ordinary user tar applies the umask while extracting. The modes set in initTestCase,
    // 0755, 0600 and 0750, lose nothing under the usual 022; a mode with group write, such as
    // 0775, would come back as 0755.
    if (!zip)
        QCOMPARE(modes_of(copy), modes_of(tree_));
}

void TestCreatePeers::gzip_members_read_by_every_reader_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("members");
    // Even with no content the TAR has headers and closing blocks, so there is still one member to
    // write.
    QTest::newRow("empty file") << 0 << 1;
    QTest::newRow("small file") << 100000 << 1;
    // A TAR a little over 9 MiB: two whole members and a short one.
    QTest::newRow("several members") << (9 << 20) << 3;
}

// A TGZ is a row of independent gzip members (RFC 1952 allows any number); every reader a
// user may meet must take the row as one stream, and get the one file that spans them all
// back whole.
void TestCreatePeers::gzip_members_read_by_every_reader()
{
    QFETCH(int, size);
    QFETCH(int, members);
    QTemporaryDir dir;
    const QByteArray content = pseudo_random(size);
    write_file(dir.filePath("S/big.bin"), content);
    const QString archive = create_archive({dir.filePath("S")}, dir.filePath("out.tgz"), "tgz");

    // Our own reader, through extraction.
    extract_archive(archive, dir.filePath("ours"));
    // Our own reader comes first and needs no tool, so this part of each row always runs.
    QVERIFY(read_file(dir.filePath("ours/S/big.bin")) == content);

    // Given to the extracting tools so that their handling of names does not depend on the locale
    // of the machine.
    const ProcessOptions utf8 {.environment = {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}}};
    // The script's window value 31 is 15 + 16: the largest window plus a gzip header. Such an
    // object stops at the end of one member and leaves the rest in unused_data, so each turn of
    // the loop counts one. A member cut short fails the assert, and the exit code shows it.
    if (has_tool("python3")) {
        // Member by member, as gzip(1) walks them, then tarfile and gzip over the whole.
        const ProcessRun counted =
            run_process("python3",
                        {"-c",
                         "import sys,zlib; d=open(sys.argv[1],'rb').read(); n=0\n"
                         "while d:\n o=zlib.decompressobj(31); o.decompress(d); assert o.eof; d=o.unused_data; n+=1\n"
                         "print(n)",
                         archive});
        QVERIFY2(counted.exit_code == 0, counted.err.constData());
        QCOMPARE(counted.out.trimmed().toInt(), members);
        // gzip.open reads to the end of the last member and checks each CRC on the way; tarfile
        // then finds the file inside the joined stream.
        const ProcessRun python =
            run_process("python3",
                        {"-c",
                         "import sys,tarfile,gzip; gzip.open(sys.argv[1]).read(); "
                         "sys.stdout.buffer.write(tarfile.open(sys.argv[1]).extractfile('S/big.bin').read())",
                         archive});
        QVERIFY2(python.exit_code == 0, python.err.constData());
        QVERIFY(python.out == content);
    }
    // The O flag sends the entry to standard output, so the bytes are compared directly and
    // nothing has to be cleaned up.
    const std::pair<QString, QStringList> extractors[] = {
        {"tar", {"-xOzf", archive, "S/big.bin"}},
        {"bsdtar", {"-xOf", archive, "S/big.bin"}},
    };
    // A missing tool is passed over with continue, because QSKIP would leave the function and the
    // remaining tools would not run.
    for (const auto& [program, arguments] : extractors) {
        if (!has_tool(program))
            continue;
        const ProcessRun run = run_process(program, arguments, utf8);
        QVERIFY2(run.exit_code == 0, qPrintable(program + ": " + run.err));
        QVERIFY2(run.out == content, qPrintable(program));
    }
    // These two only judge the archive by exit code, without giving back content to compare.
    const std::pair<QString, QStringList> testers[] = {
        {"gzip", {"-t", archive}},
        {"7z", {"t", archive}},
    };
    for (const auto& [program, arguments] : testers) {
        if (!has_tool(program))
            continue;
        const ToolResult result = run_tool(program, arguments);
        QVERIFY2(result.exit_code == 0, qPrintable(program + ": " + result.output));
    }
}

void TestCreatePeers::large_entries_read_by_every_reader_data()
{
    // ARCHIVE and NAME in the argument lists are placeholders that the test replaces, since the
    // archive does not exist yet when the rows are made.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("check");
    QTest::addColumn<QStringList>("extract");
    // An empty program name selects extract_archive instead of an outside tool.
    QTest::newRow("ours") << QString() << QStringList() << QStringList();
    // The extract commands in this table write one entry to standard output, unzip through -p and
    // 7z through -so.
    QTest::newRow("unzip") << "unzip" << QStringList {"-t", "ARCHIVE"} << QStringList {"-p", "ARCHIVE", "NAME"};
    QTest::newRow("7z") << "7z" << QStringList {"t", "ARCHIVE"} << QStringList {"e", "-so", "ARCHIVE", "NAME"};
    QTest::newRow("python") << "python3" << QStringList {"-m", "zipfile", "-t", "ARCHIVE"}
                            << QStringList {"-c",
                                            "import sys,zipfile; "
                                            "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))",
                                            "ARCHIVE", "NAME"};
    QTest::newRow("bsdtar") << "bsdtar" << QStringList {"-tf", "ARCHIVE"} << QStringList {"-xOf", "ARCHIVE", "NAME"};
}

// An entry past the whole-file limit (one piece, 2 MiB) is one Deflate stream made of pieces
// compressed apart, each but the last joined to the next: every reader must check the archive
// and give back each entry whole, whether it is a piece and a half, two pieces exactly, a piece
// and one byte, many pieces, or pieces of zeros that compress to almost nothing.
void TestCreatePeers::large_entries_read_by_every_reader()
{
    QFETCH(QString, program);
    QFETCH(QStringList, check);
    QFETCH(QStringList, extract);
    if (!program.isEmpty() && !has_tool(program))
        QSKIP(qPrintable(program + " is not installed"));
    // Whichever row runs first builds the files, so a single row can also be run on its own.
    if (large_entries_zip_.isEmpty()) {
        constexpr int kPiece = 2 << 20;  // the Deflate encoder's piece of input
        const QByteArray line("compressible line\n");
        // "two pieces" must come to exactly 4,194,304 bytes: 2,097,152 / 18 gives 116,508 whole
        // lines, or 2,097,144 bytes, and the random part adds the remaining 8 plus a full piece.
        // "pieces" is 4 × 2,848,576 + 3 = 11,394,307 bytes, five pieces and part of a sixth. The
        // odd tails of 1, 3 and 5 bytes keep the last piece from ending on a round boundary.
        large_entries_ = {
            {"L/past the limit.bin", pseudo_random(kPiece) + line.repeated((1 << 19) / line.size() + 1)},
            {"L/two pieces.bin", line.repeated(kPiece / line.size()) + pseudo_random(kPiece % line.size() + kPiece)},
            {"L/piece and byte.bin", pseudo_random(kPiece) + "x"},
            {"L/pieces.bin", (pseudo_random(1 << 20) + line.repeated(100000)).repeated(4) + "end"},
            {"L/zeros.bin", QByteArray(7 * kPiece + 5, '\0')},
        };
        for (auto it = large_entries_.cbegin(); it != large_entries_.cend(); ++it)
            write_file(dir_.filePath(it.key()), it.value());
        // Selecting the folder L makes the entry names start with "L/", just as the map's keys do.
        large_entries_zip_ = create_archive({dir_.filePath("L")}, dir_.filePath("large.zip"), "zip");
    }

    if (program.isEmpty()) {
        QTemporaryDir out;
        extract_archive(large_entries_zip_, out.path());
        for (auto it = large_entries_.cbegin(); it != large_entries_.cend(); ++it)
            QVERIFY2(read_file(out.filePath(it.key())) == it.value(), qPrintable(it.key()));
        return;
    }
    // Takes the list by value, so the row's own lists keep their placeholders for the next entry.
    // The replacement looks inside each argument, ARCHIVE first, so no other argument may contain
    // either word in capitals.
    const auto with = [&](QStringList arguments, const QString& name) {
        arguments.replaceInStrings(QStringLiteral("ARCHIVE"), large_entries_zip_);
        arguments.replaceInStrings(QStringLiteral("NAME"), name);
        return arguments;
    };
    // The check commands have no NAME in them, so an empty name changes nothing.
    const ToolResult checked = run_tool(program, with(check, {}));
    QVERIFY2(checked.exit_code == 0, qPrintable(checked.output.right(2000)));
    // One process per entry, so its whole standard output must equal that entry's content and a
    // failure can name the entry.
    for (auto it = large_entries_.cbegin(); it != large_entries_.cend(); ++it) {
        const ProcessRun run = run_process(program, with(extract, it.key()));
        QVERIFY2(run.exit_code == 0, qPrintable(it.key() + ": " + run.err));
        QVERIFY2(run.out == it.value(), qPrintable(it.key()));
    }
}

// Runs without a GUI application, so no display is needed. The moc include after it is required
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCreatePeers)
#include "test_create_peers.moc"
