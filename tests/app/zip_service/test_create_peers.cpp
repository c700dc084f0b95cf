// Archives we write, checked by other tools: their own tests, listings and a round trip
// through GNU tar / unzip that must give back the same tree.

#include "support/archive_readers.h"
#include "zip_service/zip_service.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace zip_service;
using namespace test_support;

namespace {

// Names, contents and empty folders of a tree, and for TAR the permission bits.
QMap<QString, QString> modes_of(const QString& root)
{
    QMap<QString, QString> modes;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st { };
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            modes.insert(base.relativeFilePath(path), QString::number(st.st_mode & 07777, 8));
    }
    return modes;
}

QByteArray pseudo_random(int size)
{
    QByteArray data(size, '\0');
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = static_cast<char>((state >> 16) % 7 == 0 ? 'x' : (state >> 24));
    }
    return data;
}

}  // namespace

class TestCreatePeers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void accepted_by_other_tools_data();
    void accepted_by_other_tools();
    void round_trip_gives_back_the_tree_data();
    void round_trip_gives_back_the_tree();

private:
    QString archive_for(const QString& format);

    QTemporaryDir dir_;
    QString tree_;
    QHash<QString, QString> archives_;
};

void TestCreatePeers::initTestCase()
{
    ensure_utf8_locale();
    QVERIFY(dir_.isValid());
    tree_ = dir_.filePath(QStringLiteral("트리"));
    write_file(tree_ + QStringLiteral("/한글 폴더/보고서 최종.txt"), QStringLiteral("내용").toUtf8());
    write_file(tree_ + "/" + QString(140, QLatin1Char('n')) + ".txt", "long name");
    write_file(tree_ + "/deep/" + QString(100, QLatin1Char('a')) + "/" + QString(100, QLatin1Char('b')) + "/end.txt",
               "deep");
    QVERIFY(QDir().mkpath(tree_ + "/empty"));
    QVERIFY(QDir().mkpath(tree_ + "/deep/also empty"));
    write_file(tree_ + "/random.bin", pseudo_random(700000));
    write_file(tree_ + "/zero.bin", QByteArray());
    write_file(tree_ + "/run.sh", "#!/bin/sh\necho hi\n");
    write_file(tree_ + "/private.txt", "secret");
    QCOMPARE(::chmod(QFile::encodeName(tree_ + "/run.sh").constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(tree_ + "/private.txt").constData(), 0600), 0);
    QCOMPARE(::chmod(QFile::encodeName(tree_ + "/empty").constData(), 0750), 0);
    write_file(dir_.filePath("top.txt"), "top level file");
}

QString TestCreatePeers::archive_for(const QString& format)
{
    if (!archives_.contains(format)) {
        const QString output = dir_.filePath("archives/out") + archive_extension(format);
        archives_.insert(format, create_archive({tree_, dir_.filePath("top.txt")}, output, format));
    }
    return archives_.value(format);
}

void TestCreatePeers::accepted_by_other_tools_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    const QStringList zip_checks[] = {
        {"unzip", "-t"}, {"python3", "-m", "zipfile", "-t"}, {"7z", "t"}, {"bsdtar", "-tf"}};
    for (const QStringList& check : zip_checks)
        QTest::addRow("zip %s", qPrintable(check.first())) << "zip" << check.first() << check.mid(1);
    for (const char* format : {"tar", "tgz", "tbz2"}) {
        QTest::addRow("%s bsdtar", format) << format << "bsdtar" << QStringList {"-tf"};
        QTest::addRow("%s tar", format) << format << "tar" << QStringList {"-tf"};
        QTest::addRow("%s 7z", format) << format << "7z" << QStringList {"t"};
    }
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
    if (!has_tool(program))
        QSKIP(qPrintable(program + " is not installed"));
    const ToolResult result = run_tool(program, arguments << archive_for(format));
    QVERIFY2(result.exit_code == 0, qPrintable(result.output));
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
    const bool zip = format == "zip";
    const QString program = zip ? QStringLiteral("unzip") : QStringLiteral("tar");
    if (!has_tool(program))
        QSKIP(qPrintable(program + " is not installed"));
    QTemporaryDir out;
    const QString archive = archive_for(format);
    const ToolResult result = zip ? run_tool("unzip", {"-q", archive, "-d", out.path()})
                                  : run_tool("tar", {"-xf", archive, "-C", out.path()});
    QVERIFY2(result.exit_code == 0, qPrintable(result.output));

    const QString copy = out.filePath(QStringLiteral("트리"));
    QCOMPARE(tree_of(copy), tree_of(tree_));
    QCOMPARE(read_bytes(out.filePath("top.txt")), QByteArray("top level file"));
    if (!zip)
        QCOMPARE(modes_of(copy), modes_of(tree_));
}

QTEST_GUILESS_MAIN(TestCreatePeers)
#include "test_create_peers.moc"
