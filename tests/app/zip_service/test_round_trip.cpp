// Everything the creation side writes, extraction gives back: names (Korean, long, deep),
// contents (empty, larger than one copy chunk), empty folders, and for TAR the mode policy.

#include "support/archive_readers.h"

#include "zip_service/zip_service.h"

#include <QTemporaryDir>

using namespace test_support;
using namespace zip_service;

class TestRoundTrip : public QObject {
    Q_OBJECT

private slots:
    // The names below are mostly Korean, so the locale is set before files are created or
    // archived.
    void initTestCase() { ensure_utf8_locale(); }
    void every_format_gives_back_the_tree_data();
    void every_format_gives_back_the_tree();
};

void TestRoundTrip::every_format_gives_back_the_tree_data()
{
    QTest::addColumn<QString>("format");
    // Takes the formats from the service's own table, so a format added there is tested without a
    // change here. newRow copies its text, so the temporary from toLatin1 may die after the
    // statement.
    for (const auto& [key, extension] : CREATE_ARCHIVE_FORMATS)
        QTest::newRow(QString(key).toLatin1()) << QString(key);
}

void TestRoundTrip::every_format_gives_back_the_tree()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString source = dir.filePath("원본 폴더");
    // 124 characters, more than the 100 bytes of the name field in a plain TAR header, so the long
    // form of names has to work. The 12 nested folders below pass that length as a path.
    const QString long_name = QString(120, QLatin1Char('n')) + QStringLiteral(".txt");
    QString deep = source;
    for (int level = 0; level < 12; ++level)
        deep += QStringLiteral("/단계%1").arg(level);
    write_file(source + "/한글 이름.txt", "안녕하세요");
    write_file(source + "/" + long_name, "long");
    // 17 bytes over 3 MiB make the size odd, so the last chunk is a partial one for any
    // power-of-two chunk size above one byte.
    write_file(deep + "/바닥.bin", QByteArray(3 * 1024 * 1024 + 17, '\x5a'));
    write_file(source + "/empty.dat", QByteArray());
    write_file(source + "/.hidden", "dot");
    write_file(source + "/script.sh", "#!/bin/sh\n");
    QVERIFY(QFile::setPermissions(source + "/script.sh",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup));
    QVERIFY(QDir().mkpath(source + "/빈 폴더/더 빈 폴더"));
    write_file(dir.filePath("loose.txt"), "top-level file");

    // The requested path has no extension. create_archive returns the path of the file it made,
    // and extraction must use that one.
    const QString archive = create_archive({source, dir.filePath("loose.txt")}, dir.filePath("out/archive"), format);
    QList<int> reports;
    extract_archive(archive, dir.filePath("unpacked"), [&](int percent) { reports << percent; });
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.last(), 100);

    QMap<QString, QByteArray> expected;
    const auto tree = tree_of(source);
    // tree_of gives paths relative to the source folder, while the archive keeps the folder's own
    // name on top, so each key gets that prefix. The folder itself is added after the loop.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        expected.insert("원본 폴더/" + it.key(), it.value());
    expected.insert("원본 폴더/", {});
    expected.insert("loose.txt", "top-level file");
    QCOMPARE(tree_of(dir.filePath("unpacked")), expected);

    // TAR brings the executable bit back (group write was never there); ZIP restores no mode.
    const QFile::Permissions mode = QFileInfo(dir.filePath("unpacked/원본 폴더/script.sh")).permissions();
    if (format != QLatin1String("zip") && !kWindows)  // Windows keeps no execute bits
        QVERIFY(mode.testFlag(QFile::ExeOwner) && mode.testFlag(QFile::ExeGroup));
    else
        QVERIFY(!mode.testFlag(QFile::ExeOwner));
}

QTEST_GUILESS_MAIN(TestRoundTrip)
#include "test_round_trip.moc"
