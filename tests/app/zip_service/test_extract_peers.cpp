// Archives written by other tools extract to the tree they were made from. Each row
// needs its tool; rows whose tool is missing are skipped.

#include "support/archive_builders.h"
#include "support/process.h"

#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

using namespace zip_service;
using test_support::read_tree;

class TestExtractPeers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void peer_archives_data();
    void peer_archives();

private:
    QTemporaryDir temp_;
    QString source_;
};

void TestExtractPeers::initTestCase()
{
    ensure_utf8_locale();
    QVERIFY(temp_.isValid());
    source_ = temp_.path() + QStringLiteral("/source");
    QVERIFY(QDir().mkpath(source_ + QStringLiteral("/docs/nested/deeper")));
    QVERIFY(QDir().mkpath(source_ + QStringLiteral("/empty folder")));
    QVERIFY(QDir().mkpath(source_ + QStringLiteral("/자료")));
    test_support::write_file(source_ + QStringLiteral("/readme.txt"), "read me\n");
    test_support::write_file(source_ + QStringLiteral("/empty.txt"), "");
    test_support::write_file(source_ + QStringLiteral("/docs/nested/deeper/notes.md"),
                             QByteArray("# notes\n").repeated(500));
    test_support::write_file(source_ + QStringLiteral("/자료/보고서.txt"), QStringLiteral("한글 내용\n").toUtf8());
    QByteArray mixed;
    for (unsigned i = 0; i < 300000; ++i)
        mixed.append(static_cast<char>((i * 7919u) % 251u));
    test_support::write_file(source_ + QStringLiteral("/docs/binary.bin"), mixed);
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
    QTest::newRow("Info-ZIP zip with prefix") << "zip"
                                              << "echo cp437; cd \"$SRC\" && zip -qr \"$OUT.z\" . && { head -c 4096 "
                                                 "/dev/urandom; cat \"$OUT.z\"; } > \"$OUT\" && zip -qA \"$OUT\"";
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
    QTest::newRow("multi-member gzip")
        << "tar"
        << "tar -C \"$SRC\" -cf \"$OUT.tar\" . && head -c 10000 \"$OUT.tar\" | gzip > \"$OUT\" && "
           "tail -c +10001 \"$OUT.tar\" | gzip >> \"$OUT\"";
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
    const test_support::ProcessRun process = test_support::run_shell(
        QStringLiteral("set -e; ") + script,
        {.environment = {{"SRC", source_}, {"OUT", archive}, {"LC_ALL", QStringLiteral("C.UTF-8")}}});
    QVERIFY2(process.exit_code == 0, process.err.constData());

    QMap<QString, QByteArray> expected = read_tree(source_);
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
    QCOMPARE(read_tree(out), expected);
}

QTEST_GUILESS_MAIN(TestExtractPeers)
#include "test_extract_peers.moc"
