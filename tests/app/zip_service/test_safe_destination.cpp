// Where an entry may land: the destination rule and the ZIP link test.

#include "extract_fixtures.h"

#include <QTemporaryDir>

#include <unistd.h>

using namespace zip_service;
using fixtures::error_text;

class TestSafeDestination : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void accepted_names_data();
    void accepted_names();
    void refused_names_data();
    void refused_names();
    void nul_in_name_is_refused_without_the_name();
    void links_on_disk_decide_the_final_location();

    void zip_symlink_bits_data();
    void zip_symlink_bits();

private:
    QTemporaryDir temp_;
    QString base_;
};

void TestSafeDestination::initTestCase()
{
    QVERIFY(temp_.isValid());
    base_ = normalize_path(temp_.path()) + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(base_));
}

void TestSafeDestination::accepted_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("relative");
    QTest::newRow("plain") << "a.txt" << "a.txt";
    QTest::newRow("dots removed") << "./a/./b.txt" << "a/b.txt";
    QTest::newRow("three dots are a name") << "...x" << "...x";
    QTest::newRow("dots before a name") << "..a/b" << "..a/b";
    QTest::newRow("backslashes are separators") << "dir\\sub\\f.txt" << "dir/sub/f.txt";
    QTest::newRow("doubled slashes") << "a//b///c" << "a/b/c";
    QTest::newRow("empty is the folder itself") << "" << "";
    QTest::newRow("dot slash is the folder itself") << "./" << "";
    QTest::newRow("colon later in the name") << "ab:c.txt" << "ab:c.txt";
    QTest::newRow("Korean") << "자료/보고서.txt" << "자료/보고서.txt";
}

void TestSafeDestination::accepted_names()
{
    QFETCH(QString, name);
    QFETCH(QString, relative);
    const QString expected = relative.isEmpty() ? base_ : base_ + QLatin1Char('/') + relative;
    QCOMPARE(_safe_destination(base_, name), expected);
}

void TestSafeDestination::refused_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent first") << "../evil.txt";
    QTest::newRow("drive with slash") << "C:/x.txt";
    QTest::newRow("drive relative") << "c:x.txt";
    QTest::newRow("absolute") << "/etc/x";
    QTest::newRow("network path") << "\\\\server\\share\\x";
    QTest::newRow("parent that stays inside") << "a/../b";
    QTest::newRow("parent at the end") << "a/..";
    QTest::newRow("parent behind backslash") << "a\\..\\..\\x";
}

void TestSafeDestination::refused_names()
{
    QFETCH(QString, name);
    QCOMPARE(error_text<InvalidInputError>([&] { _safe_destination(base_, name); }),
             QStringLiteral("안전하지 않은 압축 경로입니다:\n") + name);
}

void TestSafeDestination::nul_in_name_is_refused_without_the_name()
{
    const QString name = QStringLiteral("a") + QChar(0) + QStringLiteral("/../../x");
    QCOMPARE(error_text<InvalidInputError>([&] { _safe_destination(base_, name); }),
             QStringLiteral("압축 파일에 잘못된 경로가 포함되어 있습니다."));
}

void TestSafeDestination::links_on_disk_decide_the_final_location()
{
    const QString outside = normalize_path(temp_.path()) + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(base_ + QStringLiteral("/real")));
    QCOMPARE(::symlink(outside.toUtf8().constData(), (base_ + QStringLiteral("/escape")).toUtf8().constData()), 0);
    QCOMPARE(::symlink("real", (base_ + QStringLiteral("/inner")).toUtf8().constData()), 0);

    QCOMPARE(error_text<InvalidInputError>([&] { _safe_destination(base_, QStringLiteral("escape/x.txt")); }),
             QStringLiteral("압축 해제 폴더 밖을 가리키는 경로가 포함되어 있습니다:\nescape/x.txt"));
    QCOMPARE(_safe_destination(base_, QStringLiteral("inner/x.txt")), base_ + QStringLiteral("/real/x.txt"));
    // The base itself given through a link is judged by where it leads.
    const QString base_link = normalize_path(temp_.path()) + QStringLiteral("/out-link");
    QCOMPARE(::symlink(base_.toUtf8().constData(), base_link.toUtf8().constData()), 0);
    QCOMPARE(_safe_destination(base_link, QStringLiteral("a/b")), base_ + QStringLiteral("/a/b"));
}

void TestSafeDestination::zip_symlink_bits_data()
{
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<bool>("link");
    QTest::newRow("unix link") << quint32(0120777u << 16) << true;
    QTest::newRow("link without permission bits") << quint32(0120000u << 16) << true;
    QTest::newRow("unix file") << quint32(0100644u << 16) << false;
    QTest::newRow("unix folder") << quint32((040755u << 16) | 0x10) << false;
    QTest::newRow("socket shares bits with link") << quint32(0140755u << 16) << false;
    QTest::newRow("dos attributes only") << quint32(0x20) << false;
    QTest::newRow("link bits in the low half") << quint32(0120777u) << false;
}

void TestSafeDestination::zip_symlink_bits()
{
    QFETCH(quint32, attributes);
    QFETCH(bool, link);
    QCOMPARE(_zip_member_is_symlink(attributes), link);
}

QTEST_GUILESS_MAIN(TestSafeDestination)
#include "test_safe_destination.moc"
