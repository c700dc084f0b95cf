// Archives written by other tools extract to the tree they were made from. Each row
// needs its tool; rows whose tool is missing are skipped.

#include "support/archive_builders.h"
#include "support/process.h"

#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

using namespace zip_service;
using test_support::read_tree;

// Drives external archivers through shell scripts and checks that extracting what they wrote gives
// back the source tree. One setup step builds two trees in a shared temporary folder: ordinary
// files, and files with holes. Each data row then names a tool and the command that packs one of
// those trees. The test runs the command with SRC and OUT in its environment, extracts OUT into a
// folder of its own, and compares the two trees as maps from path to content. Rows only read the
// shared trees, so one row cannot disturb the next.
class TestExtractPeers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a test with its rows by name: it runs the slot ending in _data first, then the
    // plain slot once per row. Rename both together, or the test loses its rows.
    void peer_archives_data();
    void peer_archives();
    void sparse_files_data();
    void sparse_files();

private:
    // Holds both source trees for the whole run and deletes them when the test object is
    // destroyed; archives and output go to a separate folder per row.
    QTemporaryDir temp_;
    QString source_;
    QString sparse_source_;
};

void TestExtractPeers::initTestCase()
{
    ensure_utf8_locale();
    QVERIFY(temp_.isValid());
    source_ = temp_.path() + QStringLiteral("/source");
    QVERIFY(QDir().mkpath(source_ + QStringLiteral("/docs/nested/deeper")));
    // This folder reaches the output only if the archive has an entry for the folder itself, since
    // no file path implies it.
    QVERIFY(QDir().mkpath(source_ + QStringLiteral("/empty folder")));
    QVERIFY(QDir().mkpath(source_ + QStringLiteral("/자료")));
    test_support::write_file(source_ + QStringLiteral("/readme.txt"), "read me\n");
    test_support::write_file(source_ + QStringLiteral("/empty.txt"), "");
    test_support::write_file(source_ + QStringLiteral("/docs/nested/deeper/notes.md"),
                             QByteArray("# notes\n").repeated(500));
    test_support::write_file(source_ + QStringLiteral("/자료/보고서.txt"), QStringLiteral("한글 내용\n").toUtf8());
    // Bytes run through 0 to 250 in a scattered order: i = 1 gives 138, i = 2 gives 25. The factor
    // is unsigned because the largest product, 2,375,692,081, does not fit a signed 32-bit int.
    QByteArray mixed;
    for (unsigned i = 0; i < 300000; ++i)
        mixed.append(static_cast<char>((i * 7919u) % 251u));
    test_support::write_file(source_ + QStringLiteral("/docs/binary.bin"), mixed);

    // Files with holes at the start, between pieces of data and at the end, and one that is all hole.
    sparse_source_ = temp_.path() + QStringLiteral("/sparse");
    QVERIFY(QDir().mkpath(sparse_source_));
    // Writes only the given pieces. Seeking past the end before a write leaves a gap that reads as
    // zeros, and the file system may store it as a hole. Offsets must rise and pieces must not
    // overlap.
    const auto sparse = [&](const QString& name, const QList<std::pair<qint64, QByteArray>>& pieces, qint64 size) {
        QFile file(sparse_source_ + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (const auto& [offset, data] : pieces) {
            QVERIFY(file.seek(offset));
            QCOMPARE(file.write(data), data.size());
        }
        // Growing the file past its last piece makes the hole at the end: "early" is 5 bytes, and
        // the file then becomes 3,000,000.
        QVERIFY(file.resize(size));
    };
    sparse(QStringLiteral("pieces.bin"),
           {{0, QByteArray("first").repeated(300)},
            {1 << 20, QByteArray("second").repeated(2000)},
            {5 << 20, QByteArray("third")}},
           6 << 20);
    // The size is the offset plus the 4 bytes of "late", so this file ends in data and has no hole
    // after it.
    sparse(QStringLiteral("hole first.bin"), {{3 << 20, QByteArray("late")}}, (3 << 20) + 4);
    sparse(QStringLiteral("hole last.bin"), {{0, QByteArray("early")}}, 3000000);
    sparse(QStringLiteral("all hole.bin"), {}, 1000000);
}

void TestExtractPeers::peer_archives_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("script");  // bash; $SRC is the tree, $OUT the archive to write
    // Info-ZIP stores UTF-8 names without the UTF-8 flag: they are read as code page 437.
    QTest::newRow("Info-ZIP zip") << "zip"
                                  << "cd \"$SRC\" && zip -qr \"$OUT\" . && echo cp437";
    QTest::newRow("Info-ZIP zip bzip2") << "zip"
                                        << "cd \"$SRC\" && zip -qr -Z bzip2 \"$OUT\" . && echo cp437";
    // Puts 4096 random bytes before a finished archive, then has zip -A adjust the stored offsets
    // to match. The marker is printed first here; its place does not matter, as the test only
    // searches the output for it.
    QTest::newRow("Info-ZIP zip with prefix") << "zip"
                                              << "echo cp437; cd \"$SRC\" && zip -qr \"$OUT.z\" . && { head -c 4096 "
                                                 "/dev/urandom; cat \"$OUT.z\"; } > \"$OUT\" && zip -qA \"$OUT\"";
    // 7z's own messages are discarded because standard output is where the test looks for the
    // cp437 marker.
    QTest::newRow("7z zip") << "7z"
                            << "cd \"$SRC\" && 7z a -tzip -bd \"$OUT.zip\" . >/dev/null && mv \"$OUT.zip\" \"$OUT\"";
    QTest::newRow("7z zip lzma")
        << "7z"
        << "cd \"$SRC\" && 7z a -tzip -mm=LZMA -bd \"$OUT.zip\" . >/dev/null && mv \"$OUT.zip\" \"$OUT\"";
    QTest::newRow("bsdtar zip") << "bsdtar"
                                << "bsdtar -C \"$SRC\" --format zip -cf \"$OUT\" .";
    QTest::newRow("bsdtar pax") << "bsdtar"
                                << "bsdtar -C \"$SRC\" --format pax -cf \"$OUT\" .";
    QTest::newRow("bsdtar gzip") << "bsdtar"
                                 << "bsdtar -C \"$SRC\" -czf \"$OUT\" .";
    QTest::newRow("GNU tar pax") << "tar"
                                 << "tar -C \"$SRC\" --format=pax -cf \"$OUT\" .";
    QTest::newRow("GNU tar gnu gzip") << "tar"
                                      << "tar -C \"$SRC\" --format=gnu -czf \"$OUT\" .";
    QTest::newRow("GNU tar ustar bzip2") << "tar"
                                         << "tar -C \"$SRC\" --format=ustar -cjf \"$OUT\" .";
    QTest::newRow("GNU tar v7 xz") << "tar"
                                   << "tar -C \"$SRC\" --format=v7 -cJf \"$OUT\" .";
    // Cuts the TAR after byte 10,000, inside a 512-byte block (19 blocks end at 9,728), and
    // compresses each part separately. Extraction has to continue into the second gzip member to
    // find the rest.
    QTest::newRow("multi-member gzip")
        << "tar"
        << "tar -C \"$SRC\" -cf \"$OUT.tar\" . && head -c 10000 \"$OUT.tar\" | gzip > \"$OUT\" && "
           "tail -c +10001 \"$OUT.tar\" | gzip >> \"$OUT\"";
    // %1 is the compression constant and %2 the force_zip64 flag. The method is set again on each
    // ZipInfo because an entry opened from one uses its own compress_type, not the archive's.
    // Folders are written explicitly so that the empty one is kept.
    const QString python_zip =
        QStringLiteral("python3 - \"$SRC\" \"$OUT\" <<'PY'\n"
                       "import os, sys, zipfile\n"
                       "src, out = sys.argv[1], sys.argv[2]\n"
                       "with zipfile.ZipFile(out, 'w', compression=zipfile.%1) as z:\n"
                       "    for root, dirs, files in os.walk(src):\n"
                       "        for d in dirs:\n"
                       "            z.write(os.path.join(root, d), os.path.relpath(os.path.join(root, d), src))\n"
                       "        for f in files:\n"
                       "            p = os.path.join(root, f)\n"
                       "            info = zipfile.ZipInfo.from_file(p, os.path.relpath(p, src))\n"
                       "            info.compress_type = zipfile.%1\n"
                       "            with open(p, 'rb') as i, z.open(info, 'w', force_zip64=%2) as o:\n"
                       "                o.write(i.read())\n"
                       "PY");
    QTest::newRow("python zipfile deflate") << "python3" << python_zip.arg("ZIP_DEFLATED", "False");
    QTest::newRow("python zipfile bzip2") << "python3" << python_zip.arg("ZIP_BZIP2", "False");
    QTest::newRow("python zipfile lzma") << "python3" << python_zip.arg("ZIP_LZMA", "False");
    QTest::newRow("python zipfile stored zip64") << "python3" << python_zip.arg("ZIP_STORED", "True");
    QTest::newRow("python tarfile xz") << "python3"
                                       << "python3 -c 'import sys, tarfile; t = tarfile.open(sys.argv[2], \"w:xz\"); "
                                          "t.add(sys.argv[1], arcname=\".\"); t.close()' \"$SRC\" \"$OUT\"";
}

void TestExtractPeers::peer_archives()
{
    QFETCH(QString, tool);
    QFETCH(QString, script);
    if (QStandardPaths::findExecutable(tool).isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString archive = work.path() + QStringLiteral("/archive.bin");
    // The marker comes back in process.out, while errors are kept apart in process.err for the
    // failure message.
    const test_support::ProcessRun process = test_support::run_shell(
        QStringLiteral("set -e; ") + script,
        {.environment = {{"SRC", source_}, {"OUT", archive}, {"LC_ALL", QStringLiteral("C.UTF-8")}}});
    QVERIFY2(process.exit_code == 0, process.err.constData());

    QMap<QString, QByteArray> expected = read_tree(source_);
    // Turns each expected path into what a code page 437 reader sees: every UTF-8 byte becomes one
    // character. "자" is EC 9E 90 and so becomes "∞₧É", while ASCII names and slashes stay the
    // same. Contents are not touched.
    if (process.out.contains("cp437")) {
        QMap<QString, QByteArray> renamed;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            renamed.insert(QStringDecoder("IBM437").decode(it.key().toUtf8()), it.value());
        expected = renamed;
    }
    const QString out = work.path() + QStringLiteral("/out");
    try {
        extract_archive(archive, out);
    } catch (const Error& error) {
        QFAIL(qPrintable(error.message()));
    }
    // Comparing whole maps catches missing and extra entries as well as changed bytes.
    QCOMPARE(read_tree(out), expected);
}

void TestExtractPeers::sparse_files_data()
{
    QTest::addColumn<QString>("tool");
    // Despite the column's name, this is the whole command line up to the source and output
    // arguments, tool included.
    QTest::addColumn<QString>("options");
    const QList<std::pair<const char*, const char*>> writers {
        {"GNU tar old GNU sparse", "tar --format=gnu --sparse"},
        {"GNU tar pax sparse 0.0", "tar --format=pax --sparse --sparse-version=0.0"},
        {"GNU tar pax sparse 0.1", "tar --format=pax --sparse --sparse-version=0.1"},
        {"GNU tar pax sparse 1.0", "tar --format=pax --sparse --sparse-version=1.0"},
        {"GNU tar posix sparse", "tar --format=posix --sparse"},
        {"bsdtar pax sparse", "bsdtar --format pax"},
    };
    const QList<std::pair<const char*, const char*>> compressions {
        {"plain", ""}, {"gzip", " -z"}, {"bzip2", " -j"}, {"xz", " -J"}};
    // Six writers times four compressions give 24 rows. The tool is the command's first word: "tar
    // --format=gnu --sparse" with " -z" gives tool "tar" and the full command ending in -z.
    for (const auto& [writer, command] : writers)
        for (const auto& [compression, flag] : compressions)
            QTest::addRow("%s, %s", writer, compression) << QString::fromLatin1(command).section(QLatin1Char(' '), 0, 0)
                                                         << QString::fromLatin1(command) + QString::fromLatin1(flag);
}

// Sparse files are regular files to extraction: every sparse form of both writers, in every
// compression, extracts to the very bytes it was made from, holes as zeros.
void TestExtractPeers::sparse_files()
{
    QFETCH(QString, tool);
    QFETCH(QString, options);
    if (QStandardPaths::findExecutable(tool).isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    // Where "tar" is bsdtar (Windows, macOS), GNU tar's sparse options mean nothing.
    if (tool == QLatin1String("tar") &&
        !test_support::run_process(tool, {QStringLiteral("--version")}).out.contains("GNU tar"))
        QSKIP("tar is not GNU tar");

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString archive = work.path() + QStringLiteral("/archive.bin");
    // The row's command is completed here, for example: tar --format=gnu --sparse -z -C "$SRC" -cf
    // "$OUT" . The shell expands the quoted variables.
    const test_support::ProcessRun process = test_support::run_shell(
        options + QStringLiteral(" -C \"$SRC\" -cf \"$OUT\" ."),
        {.environment = {{"SRC", sparse_source_}, {"OUT", archive}, {"LC_ALL", QStringLiteral("C.UTF-8")}}});
    QVERIFY2(process.exit_code == 0, process.err.constData());

    const QString out = work.path() + QStringLiteral("/out");
    try {
        extract_archive(archive, out);
        // Checking the archive without extracting must accept it too; an Error from either call
        // fails the row with its message.
        test_archive(archive);
    } catch (const Error& error) {
        QFAIL(qPrintable(error.message()));
    }
    // Holes in the source read as zeros, so data restored at a wrong offset or a lost hole at the
    // end shows up as a difference.
    QCOMPARE(read_tree(out), read_tree(sparse_source_));
}

// Provides a main without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestExtractPeers)
#include "test_extract_peers.moc"
