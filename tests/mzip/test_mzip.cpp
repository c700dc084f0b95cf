// The command-line tool: what it prints and how it exits, for success, the service's
// errors and usage errors.

#include "morvane_version.h"
#include "support/files.h"
#include "support/process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

// Runs the mzip program as a child process and checks its exit status, both output streams and the
// files it leaves. Most tests go through mzip(), which returns the output as text in a Run; those
// that need raw bytes, a terminal, a signal or a resource limit start the process by another way.
// Success is expected to exit with 0, a service error with 1 and a usage error with 2. Tests that
// need files build them in a temporary folder of their own, often by a first call of mzip that
// must succeed before the call under test.
struct Run {
    int exit_code = -1;
    QString out;
    QString err;
};

// Decoding as UTF-8 replaces bytes that are not valid, so a test about such names has to read the
// bytes of run_process itself. The folder is the one a relative path in the arguments is meant to
// start from.
Run mzip(const QStringList& arguments, const QString& folder = {})
{
    const test_support::ProcessRun run =
        test_support::run_process(QStringLiteral(MZIP_PATH), arguments, {.folder = folder, .timeout_ms = 60000});
    // A Windows console program ends its lines with CR LF.
    const auto text = [](const QByteArray& bytes) { return QString::fromUtf8(bytes).replace("\r\n", "\n"); };
    return {run.exit_code, text(run.out), text(run.err)};
}

using test_support::write_file;

}  // namespace

class TestMzip : public QObject {
    Q_OBJECT

private slots:
    void usage_errors_exit_2_data();
    void usage_errors_exit_2();
    void help_and_version_answer_on_stdout_data();
    void help_and_version_answer_on_stdout();
    void help_describes_every_command_and_option();
    void short_forms_do_what_the_long_ones_do_data();
    void short_forms_do_what_the_long_ones_do();
    void list_has_a_header_and_totals();
    void test_says_what_it_checked();
    void progress_on_a_terminal_is_one_line_data();
    void progress_on_a_terminal_is_one_line();
    void create_prints_the_fixed_path_and_progress();
    void service_errors_exit_1_with_their_text();
    void extract_defaults_to_a_new_folder_beside_the_archive();
    void stopped_job_cleans_up_data();
    void stopped_job_cleans_up();
    void source_name_that_is_not_utf8();
    void refused_name_keeps_its_bytes();
    void list_matches_python_data();
    void list_matches_python();
    void test_gives_the_verdict_of_extract_data();
    void test_gives_the_verdict_of_extract();
    void file_size_limit_is_a_clean_failure();
};

// None of these rows needs a file to exist: the arguments alone must be enough for the refusal.
// Several rows use an option that is valid elsewhere, such as --long for test or --format for
// extract, to show that options are checked per command.
void TestMzip::usage_errors_exit_2_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList {};
    QTest::newRow("unknown command") << QStringList {"show", "a.zip"};
    QTest::newRow("list without an archive") << QStringList {"list"};
    QTest::newRow("test with two archives") << QStringList {"test", "a.zip", "b.zip"};
    QTest::newRow("long for test") << QStringList {"test", "--long", "a.zip"};
    QTest::newRow("create without sources") << QStringList {"create", "out.zip"};
    QTest::newRow("format without value") << QStringList {"create", "out.zip", "src", "--format"};
    QTest::newRow("unknown option") << QStringList {"create", "--level", "9", "out.zip", "src"};
    QTest::newRow("extract too many") << QStringList {"extract", "a.zip", "b", "c"};
    QTest::newRow("format for extract") << QStringList {"extract", "--format", "zip", "a.zip"};
    QTest::newRow("short option of another command") << QStringList {"extract", "-l", "a.zip"};
    QTest::newRow("unknown short option") << QStringList {"list", "-z", "a.zip"};
    QTest::newRow("value for a flag") << QStringList {"list", "--long=yes", "a.zip"};
    // The folder may be given by -d or as the second plain argument, but not both: here out and
    // other compete.
    QTest::newRow("folder given twice") << QStringList {"extract", "-d", "out", "a.zip", "other"};
    QTest::newRow("folder but no archive") << QStringList {"extract", "-d", "out"};
}

void TestMzip::usage_errors_exit_2()
{
    QFETCH(QStringList, arguments);
    const Run run = mzip(arguments);
    QCOMPARE(run.exit_code, 2);
    // Usage text after a mistake goes to stderr, so a script that reads stdout does not take it
    // for a result.
    QVERIFY(run.out.isEmpty());
    // What was wrong first, then how it is used.
    QVERIFY2(run.err.startsWith("mzip: "), qPrintable(run.err));
    QVERIFY2(run.err.contains("\nusage: mzip"), qPrintable(run.err));
    // Once the command is known, only its own usage is shown. The check for an empty list comes
    // first because first() needs an element.
    if (!arguments.isEmpty() && arguments.first() == "extract")
        QVERIFY2(run.err.contains("usage: mzip extract") && !run.err.contains("mzip list"), qPrintable(run.err));
}

// Some rows would be usage errors without the help option, such as create with no output or
// sources, so help has to be answered before the arguments are counted.
void TestMzip::help_and_version_answer_on_stdout_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("starts_with");
    QTest::newRow("--help") << QStringList {"--help"} << "usage: mzip create";
    QTest::newRow("-h") << QStringList {"-h"} << "usage: mzip create";
    // The version is a string literal joined at compile time. With the line break in the expected
    // text, nothing may follow the version on that line.
    QTest::newRow("--version") << QStringList {"--version"} << QStringLiteral("mzip " MORVANE_VERSION "\n");
    // One command's help, wherever the option stands among its arguments.
    QTest::newRow("create --help") << QStringList {"create", "--help"} << "usage: mzip create [";
    QTest::newRow("extract -h") << QStringList {"extract", "-h"} << "usage: mzip extract [";
    // The test makes no a.zip, so this row also expects help without the archive being opened.
    QTest::newRow("list a.zip --help") << QStringList {"list", "a.zip", "--help"} << "usage: mzip list [";
    QTest::newRow("test --help") << QStringList {"test", "--help"} << "usage: mzip test [";
}

void TestMzip::help_and_version_answer_on_stdout()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, starts_with);
    const Run run = mzip(arguments);
    QCOMPARE(run.exit_code, 0);
    QVERIFY(run.err.isEmpty());
    QVERIFY2(run.out.startsWith(starts_with), qPrintable(run.out));
}

// The whole help names every command and every option, long and short; a command's own help
// names its options and no other command's.
void TestMzip::help_describes_every_command_and_option()
{
    const QString help = mzip({"--help"}).out;
    for (const char* word : {"create", "extract", "list", "test", "-t, --format", "-d, --output", "-l, --long",
                             "-p, --progress", "-q, --quiet", "-h, --help", "--version", "tar.bz2", "Exit status"})
        QVERIFY2(help.contains(QLatin1String(word)), word);
    const QString create = mzip({"create", "--help"}).out;
    QVERIFY(create.contains("--format") && create.contains("tgz"));
    // Options of other commands must be absent, which a command's help that simply repeated the
    // whole text would fail.
    QVERIFY(!create.contains("--long") && !create.contains("--output"));
    const QString list = mzip({"list", "--help"}).out;
    QVERIFY(list.contains("--long") && !list.contains("--format"));
}

void TestMzip::short_forms_do_what_the_long_ones_do_data()
{
    QTest::addColumn<QStringList>("long_form");
    QTest::addColumn<QStringList>("short_form");
    // %1: the source folder, %2: a file name in the work folder; results are compared by output.
    QTest::newRow("create -t") << QStringList {"create", "--format", "tgz", "%2", "%1"}
                               << QStringList {"create", "-t", "tgz", "%2", "%1"};
    // Here the value is attached in both forms: after an equals sign in the long one, directly
    // after the letter in the short one.
    QTest::newRow("create -tFORMAT") << QStringList {"create", "--format=tar.bz2", "%2", "%1"}
                                     << QStringList {"create", "-ttar.bz2", "%2", "%1"};
    // %3 stands for made.zip, the archive the test creates before either form runs.
    QTest::newRow("list -l") << QStringList {"list", "--long", "%3"} << QStringList {"list", "-l", "%3"};
    QTest::newRow("list -lq") << QStringList {"list", "--long", "--quiet", "%3"} << QStringList {"list", "-lq", "%3"};
    // Not a long option against a short one: the folder as a plain argument is compared with the
    // folder given by -d.
    QTest::newRow("extract -d") << QStringList {"extract", "%3", "%2"} << QStringList {"extract", "-d", "%2", "%3"};
    QTest::newRow("test -q") << QStringList {"test", "--quiet", "%3"} << QStringList {"test", "-q", "%3"};
}

void TestMzip::short_forms_do_what_the_long_ones_do()
{
    QFETCH(QStringList, long_form);
    QFETCH(QStringList, short_form);
    QTemporaryDir dir;
    write_file(dir.filePath("src/a.txt"), "a");
    write_file(dir.filePath("src/sub/b.txt"), "bb");
    const QString archive = dir.filePath("made.zip");
    QCOMPARE(mzip({"create", archive, dir.filePath("src")}).exit_code, 0);
    // Fills in the placeholders on its own copy of the list. Each run gets its own name for %2, so
    // the second one does not meet a file or folder that the first has left.
    const auto fill = [&](QStringList arguments, const QString& name) {
        for (QString& argument : arguments)
            argument =
                argument.replace("%1", dir.filePath("src")).replace("%2", dir.filePath(name)).replace("%3", archive);
        return arguments;
    };
    const Run by_long = mzip(fill(long_form, "long"));
    const Run by_short = mzip(fill(short_form, "short"));
    QCOMPARE(by_long.exit_code, 0);
    QCOMPARE(by_short.exit_code, 0);
    // A printed path differs between the runs by the name given to fill(), so long becomes short
    // before the comparison; everything else must be equal.
    QCOMPARE(by_short.out, QString(by_long.out).replace("long", "short"));
    QCOMPARE(by_short.err, by_long.err);
}

// A header and a totals line around the entries, as unzip -l and 7z l print them; a folder has
// no method and no compressed size; --quiet leaves the entries alone.
void TestMzip::list_has_a_header_and_totals()
{
    QTemporaryDir dir;
    write_file(dir.filePath("src/a.txt"), "12345");
    write_file(dir.filePath("src/sub/b.txt"), QByteArray(1000, 'b'));
    const QString archive = dir.filePath("made.zip");
    QCOMPARE(mzip({"create", archive, dir.filePath("src")}).exit_code, 0);

    const QStringList lines = mzip({"list", archive}).out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2 + 4 + 2);
    QVERIFY2(lines.at(0).startsWith("T ") && lines.at(0).contains("Size") && lines.at(0).endsWith("Name"),
             qPrintable(lines.at(0)));
    QVERIFY(lines.at(1).startsWith("- ---"));
    QVERIFY(lines.at(6).contains("---"));
    // 5 bytes of a.txt and 1000 of b.txt make 1005. simplified() folds the column padding into
    // single spaces, so the column widths are not fixed by this check.
    QVERIFY2(lines.at(7).simplified() == "1005 2 files, 2 folders, 1005 bytes", qPrintable(lines.at(7)));

    const QStringList long_lines = mzip({"list", "--long", archive}).out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(long_lines.size(), 8);
    for (const QString& line : long_lines.mid(2, 4)) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        // Fields 3 and 4 are the compressed size and the method; a folder shows a dash for both.
        if (fields.at(0) == "d") {
            QVERIFY2(fields.at(3) == "-" && fields.at(4) == "-", qPrintable(line));
        } else {
            // Either method is accepted, so the test does not fix which one is used for a file as
            // short as five bytes.
            QVERIFY2(fields.at(4) == "Deflate" || fields.at(4) == "Stored", qPrintable(line));
        }
    }
    QVERIFY2(long_lines.at(7).simplified().startsWith("1005 "), qPrintable(long_lines.at(7)));

    const QStringList quiet = mzip({"list", "-q", archive}).out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(quiet, lines.mid(2, 4));

    // An archive without entries still has its header and a totals line of nothing.
    const QString empty = dir.filePath("empty.tar");
    // A TAR ends with 512-byte blocks of zeros, so these 20 zero blocks are a valid archive that
    // ends before its first entry.
    write_file(empty, QByteArray(10240, '\0'));
    const Run none = mzip({"list", empty});
    QCOMPARE(none.exit_code, 0);
    QVERIFY2(none.out.trimmed().endsWith("0 files, 0 folders, 0 bytes"), qPrintable(none.out));
}

// Success says how many entries were checked; --quiet says nothing.
void TestMzip::test_says_what_it_checked()
{
    QTemporaryDir dir;
    write_file(dir.filePath("src/a.txt"), "a");
    write_file(dir.filePath("src/sub/b.txt"), "b");
    const QString archive = dir.filePath("made.tgz");
    QCOMPARE(mzip({"create", "-t", "tgz", archive, dir.filePath("src")}).exit_code, 0);
    const Run run = mzip({"test", archive});
    QCOMPARE(run.exit_code, 0);
    // The source folder counts as an entry too: src, a.txt, sub and b.txt make four. The path is
    // expected with the separators of the platform.
    QCOMPARE(run.out, QDir::toNativeSeparators(archive) + ": OK, 4 entries checked\n");
    QVERIFY(run.err.isEmpty());
    const Run quiet = mzip({"test", "-q", archive});
    QCOMPARE(quiet.exit_code, 0);
    QVERIFY(quiet.out.isEmpty());
}

// The commands are run by a shell, so the paths stand in single quotes to survive spaces.
void TestMzip::progress_on_a_terminal_is_one_line_data()
{
    QTest::addColumn<QString>("command");  // %1 the source folder, %2 the archive made from it
    QTest::newRow("create") << "create -p -t tar '%2.tar' '%1'";
    QTest::newRow("extract") << "extract -p '%2.zip' '%2.out'";
    QTest::newRow("test") << "test -p '%2.zip'";
    QTest::newRow("extract TAR.GZ") << "extract -p '%2.tgz' '%2.out'";
}

// On a terminal the progress is one line drawn over itself, moving inside a large file, and
// ended by one line break; the output of a pipe keeps its one percentage per line (above).
void TestMzip::progress_on_a_terminal_is_one_line()
{
#ifdef _WIN32
    QSKIP("a pseudo-terminal is POSIX; the console is checked by the Windows checks");
#else
    QFETCH(QString, command);
    if (!test_support::has_tool("script"))
        QSKIP("script (util-linux) not installed");
    QTemporaryDir dir;
    write_file(dir.filePath("src/small.txt"), "a");
    // 48 * 1024 * 1024 bytes are exactly 48.0 MiB. The single byte of small.txt disappears in the
    // rounding, so the total still reads 48.0 MiB.
    write_file(dir.filePath("src/large.bin"), test_support::noise(48 * 1024 * 1024, 5));
    QCOMPARE(mzip({"create", dir.filePath("made.zip"), dir.filePath("src")}).exit_code, 0);
    QCOMPARE(mzip({"create", "-t", "tgz", dir.filePath("made.tgz"), dir.filePath("src")}).exit_code, 0);
    // script gives the program a terminal; its own output is the terminal's.
    const QString line = QStringLiteral("'%1' ").arg(QStringLiteral(MZIP_PATH)) +
        QString(command).replace("%1", dir.filePath("src")).replace("%2", dir.filePath("made")) + " >/dev/null";
    // The -e option makes script return the exit status of the command, so the check below is
    // about mzip and not about script. -q leaves out script's own messages and /dev/null takes the
    // recording. The command's stdout is discarded as well, which leaves only stderr, where the
    // progress goes, on the terminal.
    const test_support::ProcessRun run =
        test_support::run_process("script", {"-qec", line, "/dev/null"}, {.timeout_ms = 120000});
    QCOMPARE(run.exit_code, 0);
    const QByteArray shown = run.out;
    QVERIFY2(shown.startsWith('\r'), shown.constData());
    QVERIFY2(shown.endsWith('\n'), shown.constData());
    // The only line break is the one at the end; a percentage per line, as written to a pipe,
    // would give several.
    QCOMPARE(shown.count('\n'), 1);
    QVERIFY2(shown.contains(" 100%  48.0 MiB of 48.0 MiB"), shown.constData());
    // Inside the large file the bytes moved the line.
    QVERIFY2(shown.contains(" MiB of 48.0 MiB") && shown.count('\r') > 3, shown.constData());
#endif
}

void TestMzip::create_prints_the_fixed_path_and_progress()
{
    QTemporaryDir dir;
    write_file(dir.filePath("src/a.txt"), "a");
    write_file(dir.filePath("src/b.txt"), "b");
    // The format is accepted with spaces around it and in capitals, and it wins over the name:
    // out.tar becomes out.tgz.
    const Run run = mzip({"create", "--format", " TGZ ", "--progress", dir.filePath("out.tar"), dir.filePath("src")});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QDir::toNativeSeparators(dir.filePath("out.tgz")) + "\n");
    // The folder and its two files are three entries, so whole-number percentages run 100 / 3 =
    // 33, 200 / 3 = 66 and 100. One more 100 is expected after them.
    QCOMPARE(run.err, QStringLiteral("33\n66\n100\n100\n"));
    QVERIFY(QFile::exists(dir.filePath("out.tgz")));
}

void TestMzip::service_errors_exit_1_with_their_text()
{
    QTemporaryDir dir;
    Run run = mzip({"create", dir.filePath("out.zip"), dir.filePath("absent")});
    QCOMPARE(run.exit_code, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(run.err, "파일 또는 폴더를 찾을 수 없습니다:\n" + QDir::toNativeSeparators(dir.filePath("absent")) + "\n");

    // The source is an existing folder, so the format is the only thing left to refuse.
    run = mzip({"create", "--format", "rar", dir.filePath("out"), dir.path()});
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.err, QStringLiteral("지원하지 않는 압축 생성 형식입니다:\nrar\n"));

    // The name promises a ZIP but the content is text, so the refusal has to come from the
    // content.
    write_file(dir.filePath("notes.zip"), "just text");
    run = mzip({"extract", dir.filePath("notes.zip"), dir.filePath("x")});
    QCOMPARE(run.exit_code, 1);
    QVERIFY(run.err.startsWith("현재 버전에서 해제할 수 없는 압축 형식입니다.\n\n지원 형식:"));
    // A refused archive must not leave an empty output folder behind.
    QVERIFY(!QFile::exists(dir.filePath("x")));
}

void TestMzip::extract_defaults_to_a_new_folder_beside_the_archive()
{
    QTemporaryDir dir;
    write_file(dir.filePath("src/a.txt"), "a");
    QCOMPARE(mzip({"create", dir.filePath("photos.zip"), dir.filePath("src/a.txt")}).exit_code, 0);
    // Takes the name photos, which would be the first choice for photos.zip, so the result must go
    // to photos_2.
    QVERIFY(QDir().mkpath(dir.filePath("photos")));
    const Run run = mzip({"extract", "photos.zip"}, dir.path());
    QCOMPARE(run.exit_code, 0);
    // The archive was given as a relative name, so the program builds the path from its working
    // folder, where symbolic links are already resolved. The temporary folder may be reached
    // through such a link, hence the canonical path on the expected side.
    QCOMPARE(run.out, QDir::toNativeSeparators(QFileInfo(dir.path()).canonicalFilePath() + "/photos_2") + "\n");
    QVERIFY(QFile::exists(dir.filePath("photos_2/a.txt")));
}

void TestMzip::stopped_job_cleans_up_data()
{
#ifdef _WIN32
    QSKIP("Windows has no such signals: a console program is stopped by its console");
#else
    // The first three rows differ only in the signal and stop between entries; the two large-file
    // rows keep one signal and change the format.
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("one_large_file");
    QTest::newRow("Ctrl+C") << int(SIGINT) << "tbz2" << false;
    QTest::newRow("terminate (logging out)") << int(SIGTERM) << "tbz2" << false;
    QTest::newRow("hang-up") << int(SIGHUP) << "tbz2" << false;
    // 16 GiB of zeros take minutes at gzip's level 9 or in ZIP: the job stops inside the file.
    QTest::newRow("terminate inside one large file, TGZ") << int(SIGTERM) << "tgz" << true;
    QTest::newRow("terminate inside one large file, ZIP") << int(SIGTERM) << "zip" << true;
#endif
}

// A signal stops the job at its next entry, or inside a long file between two pieces: the
// part file is removed, no archive appears, and the process ends as the signal says.
void TestMzip::stopped_job_cleans_up()
{
#ifdef _WIN32
    QSKIP("Windows has no such signals: a console program is stopped by its console");
#else
    QFETCH(int, signal_number);
    QFETCH(QString, format);
    QFETCH(bool, one_large_file);
    QTemporaryDir dir;
    test_support::write_busy_source(dir.filePath("in"), one_large_file);
    const QString output = dir.filePath("out." + format);
    QProcess process;
    // waitForReadyRead() watches the current read channel, which is stdout by default. The
    // percentages come on stderr, so without this line the waits below would miss them.
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(MZIP_PATH), {"create", "--format", format, "--progress", output, dir.filePath("in")});
    QVERIFY(process.waitForStarted());
    if (one_large_file) {
        // The folder entry is written first; its percentage comes before the file's data.
        QVERIFY(process.waitForReadyRead(60000));
        // The percentage arrives just before the file's data, so a second's pause lets the signal
        // land inside the file instead of ahead of it.
        QTest::qWait(1000);
    } else {
        QVERIFY(process.waitForReadyRead(60000));  // the first percentage: the part file exists
    }
    // Without this check the absence of the part file at the end would prove nothing, as it might
    // never have existed.
    QVERIFY(QFile::exists(output + ".part"));
    ::kill(static_cast<pid_t>(process.processId()), signal_number);
    // Packing the whole large file takes longer than this minute, so a job that looked for the
    // signal only between entries would fail here.
    QVERIFY(process.waitForFinished(60000));
    // On POSIX systems QProcess reports CrashExit when a signal ended the process. mzip must
    // therefore clean up and still die by the signal instead of returning a status of its own, so
    // that a calling shell can see what stopped it.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // stderr also holds the percentages, so the message is searched for and not compared whole.
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("작업을 중단했습니다.")));
    QVERIFY(!QFile::exists(output + ".part"));
    QVERIFY(!QFile::exists(output));
#endif
}

// A file named on the command line by bytes that are not UTF-8 is found and stored under
// those bytes.
void TestMzip::source_name_that_is_not_utf8()
{
#ifdef _WIN32
    QSKIP("Windows names are UTF-16: every name has a text form");
#else
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // The byte 0xE9 is é in Latin-1 but not valid UTF-8 before a full stop. The C file functions
    // take the bytes as they are, while a QString could not carry them.
    std::FILE* file = std::fopen((folder + "/caf\xe9.txt").constData(), "wb");
    QVERIFY(file);
    std::fputs("latin-1 name", file);
    std::fclose(file);
    // A shell builds the argument because QProcess takes its arguments as QString. Octal 351 is 3
    // * 64 + 5 * 8 + 1 = 233, the same byte 0xE9. The literal quoting style keeps tar from
    // printing the byte as an escape.
    const test_support::ProcessRun shell = test_support::run_shell(
        "\"$MZIP\" create --format tar out.tar \"$(printf 'caf\\351.txt')\" && tar --quoting-style=literal -tf out.tar",
        {.folder = dir.path(), .environment = {{"MZIP", QStringLiteral(MZIP_PATH)}}, .timeout_ms = 60000});
    QCOMPARE(shell.exit_code, 0);
    const QByteArray listed = shell.out;
    std::remove((folder + "/caf\xe9.txt").constData());  // QTemporaryDir goes by decoded names
    QVERIFY2(listed.split('\n').contains(QByteArray("caf\xe9.txt")), listed.constData());
#endif
}

// A refusal names the entry with the bytes it was stored under.
void TestMzip::refused_name_keeps_its_bytes()
{
#ifdef _WIN32
    QSKIP("Windows names are UTF-16: every name has a text form");
#else
    if (!test_support::has_tool("python3"))
        QSKIP("python3 not installed");
    QTemporaryDir dir;
    const QString archive = dir.filePath("link.tar");
    const test_support::ProcessRun python = test_support::run_process(
        "python3",
        {"-c",
         "import tarfile,sys\n"
         "t=tarfile.open(sys.argv[1],'w',format=tarfile.GNU_FORMAT,encoding='utf-8',errors='surrogateescape')\n"
         "i=tarfile.TarInfo('ln\\udce9'); i.type=tarfile.SYMTYPE; i.linkname='x'; t.addfile(i); t.close()",
         archive});
    QCOMPARE(python.exit_code, 0);
    // Read as bytes: the name in the message is not UTF-8.
    const test_support::ProcessRun run =
        test_support::run_process(QStringLiteral(MZIP_PATH), {"extract", archive, dir.filePath("out")});
    QCOMPARE(run.exit_code, 1);
    const QByteArray error = run.err;
    // The line break right after 0xE9 shows that the byte was neither replaced nor expanded.
    QVERIFY2(error.contains(QByteArray("\n\xED\x95\xAD\xEB\xAA\xA9: ln\xe9\n")), error.constData());  // "항목: "
#endif
}

void TestMzip::list_matches_python_data()
{
    QTest::addColumn<QString>("writer");  // Python: $1 the archive, $2 the folder to store
    QTest::addColumn<QString>("reader");  // Python: prints "name size" per entry of $1
    // The top folder itself is skipped, and normpath turns ./readme.txt into readme.txt.
    // Subfolders are written as entries of their own, which zipfile names with a slash at the end.
    QTest::newRow("ZIP by zipfile")
        << "import zipfile,os,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
           "for d,_,fs in sorted(os.walk(sys.argv[2])):\n"
           "  r=os.path.relpath(d,sys.argv[2])\n"
           "  if r!='.': z.write(d,r)\n"
           "  for f in sorted(fs): z.write(os.path.join(d,f),os.path.normpath(os.path.join(r,f)))\n"
           "z.close()"
        << "import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.file_size)";
    // tarfile drops the slash from folder names, so the reader adds it again to match the way mzip
    // lists a folder.
    QTest::newRow("TAR.GZ by tarfile")
        << "import tarfile,sys\nt=tarfile.open(sys.argv[1],'w:gz',format=tarfile.PAX_FORMAT)\n"
           "t.add(sys.argv[2],arcname='tree')\nt.close()"
        << "import tarfile,sys\nfor m in tarfile.open(sys.argv[1]): print(m.name + ('/' if m.isdir() else ''), m.size)";
}

// One line per entry, in the archive's order: the names and sizes Python's own readers list.
void TestMzip::list_matches_python()
{
    QFETCH(QString, writer);
    QFETCH(QString, reader);
    if (!test_support::has_tool("python3"))
        QSKIP("python3 not installed");
    QTemporaryDir dir;
    write_file(dir.filePath("tree/readme.txt"), "read me");
    write_file(dir.filePath(QStringLiteral("tree/자료/보고서.txt")), test_support::noise(70000, 3));
    write_file(dir.filePath("tree/empty/.keep"), "");
    // The extension belongs to no format, so list has to recognise both archives by their content.
    const QString archive = dir.filePath("a.archive");
    QCOMPARE(test_support::run_process("python3", {"-c", writer, archive, dir.filePath("tree")}).exit_code, 0);
    const test_support::ProcessRun read = test_support::run_process("python3", {"-c", reader, archive});
    QCOMPARE(read.exit_code, 0);
    QStringList expected = QString::fromUtf8(read.out).split('\n', Qt::SkipEmptyParts);

    // --quiet leaves out the header and totals, so each line of the output is one entry.
    const Run run = mzip({"list", "--quiet", archive});
    QCOMPARE(run.exit_code, 0);
    QStringList listed;
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
        // type, size, date, time, name
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        QVERIFY2(fields.size() >= 5, qPrintable(line));
        // Rebuilds Python's form, name then size: a line of type -, size 7, date, time and
        // readme.txt becomes "readme.txt 7". Joining from field 4 on keeps a name with single
        // spaces whole, and a folder's size counts as 0.
        listed << fields.mid(4).join(' ') + ' ' + (fields.at(0) == "d" ? QStringLiteral("0") : fields.at(1));
    }
    // section(' ', 0, -2) is everything before the last space, that is the name without its size.
    for (QString& line : expected) {
        // Python gives folders a size of 0 too.
        if (line.section(' ', 0, -2).endsWith('/'))
            line = line.section(' ', 0, -2) + " 0";
    }
    QCOMPARE(listed, expected);
}

void TestMzip::test_gives_the_verdict_of_extract_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<int>("exit_code");
    // The byte string is a key for the Python script in the test, which picks the second entry's
    // name or the damage by it; good matches no case and leaves the archive sound.
    QTest::newRow("sound") << QByteArray("good") << 0;
    QTest::newRow("a CRC that does not match") << QByteArray("crc") << 1;
    QTest::newRow("an entry outside the folder") << QByteArray("parent") << 1;
    QTest::newRow("cut short") << QByteArray("cut") << 1;
    QTest::newRow("a file named for the folder itself") << QByteArray("dot") << 1;
    QTest::newRow("a file below the first file") << QByteArray("below") << 1;
    QTest::newRow("a name of 256 bytes") << QByteArray("long") << 1;
}

// test writes nothing and exits as extract would, with extract's message.
void TestMzip::test_gives_the_verdict_of_extract()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, exit_code);
    if (!test_support::has_tool("python3"))
        QSKIP("python3 not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("a.zip");
    // ZipFile stores without compression by default, so the text can be found in the file: crc
    // flips the lowest bit of its s, giving r, and leaves the recorded CRC alone. cut keeps the
    // first half and the 22-byte end record. Of 217 bytes the first 108 remain, which is both
    // entries' data (93 bytes) but only 15 bytes of the 102-byte directory that the end record
    // points to.
    const test_support::ProcessRun python = test_support::run_process(
        "python3",
        {"-c",
         "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
         "z.writestr('a.txt','first entry')\n"
         "n={'parent':'../b.txt','dot':'.','below':'a.txt/b.txt','long':'b'*256}.get(sys.argv[2],'b.txt')\n"
         "z.writestr(n,'second entry')\nz.close()\n"
         "d=bytearray(open(sys.argv[1],'rb').read())\n"
         "if sys.argv[2]=='crc': d[d.find(b'second')]^=1\n"
         "if sys.argv[2]=='cut': d=d[:len(d)//2]+d[-22:]\n"
         "open(sys.argv[1],'wb').write(d)",
         path, QString::fromLatin1(archive)});
    QCOMPARE(python.exit_code, 0);

    const Run tested = mzip({"test", path});
    QCOMPARE(tested.exit_code, exit_code);
    QCOMPARE(tested.out.isEmpty(), exit_code != 0);
    // Has to come before extract runs, because a successful extract puts its new folder beside the
    // archive.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList {"a.zip"});
    const Run extracted = mzip({"extract", path});
    QCOMPARE(extracted.exit_code, exit_code);
    // The complete stderr must be equal, so a change to the wording or the order of checks in one
    // command has to be made in the other too.
    QCOMPARE(tested.err, extracted.err);
}

// Past a file-size limit the write fails with the system's text, the job cleans up, and
// the process is not killed by SIGXFSZ.
void TestMzip::file_size_limit_is_a_clean_failure()
{
#ifdef _WIN32
    QSKIP("file-size limits are POSIX");
#else
    QTemporaryDir dir;
    // The packed data has to exceed the limit of 65536 bytes. Content that shrinks well would fit
    // below it, and the job would succeed.
    write_file(dir.filePath("in/big.bin"), test_support::noise(2000000, 7));
    const QString output = dir.filePath("out.zip");
    QProcess process;
    // The modifier runs in the child after the fork and before mzip is loaded. The limit is kept
    // across that step, so it holds for mzip and not for the test program.
    process.setChildProcessModifier([] {
        const struct rlimit limit {
            65536, 65536
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(MZIP_PATH), {"create", output, dir.filePath("in")});
    QVERIFY(process.waitForFinished(60000));
    // SIGXFSZ kills a process by default, which QProcess would report as CrashExit. A normal exit
    // means the write came back with an error that mzip could report.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    // The system's text for EFBIG, the error of a write past the limit.
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("File too large")));
    QVERIFY(!QFile::exists(output + ".part"));
    QVERIFY(!QFile::exists(output));
#endif
}

// Creates a QCoreApplication only, so these tests run without a display.
QTEST_GUILESS_MAIN(TestMzip)
#include "test_mzip.moc"
