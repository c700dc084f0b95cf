// mzip's progress line on a terminal: what it shows as the figures move, and how it is drawn.

#include "progress_display.h"

#include <QTest>

class TestProgressDisplay : public QObject {
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void redraws_over_itself();
};

void TestProgressDisplay::line_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<qulonglong>("done");
    QTest::addColumn<qulonglong>("total");
    QTest::addColumn<qlonglong>("elapsed_ms");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("no byte figures yet") << 7 << 0ull << 0ull << 65000ll << QByteArray("   7%  1:05");
    QTest::newRow("total not known") << 0 << 3ull * 1048576 << 0ull << 2000ll
                                     << QByteArray("   0%  3.0 MiB  1.5 MiB/s");
    QTest::newRow("too early for a rate")
        << 1 << 1024ull << 4096ull << 100ll << QByteArray("   1%  1.0 KiB of 4.0 KiB");
    QTest::newRow("rate and time left") << 25 << 256ull * 1048576 << 1024ull * 1048576 << 2000ll
                                        << QByteArray("  25%  256.0 MiB of 1.0 GiB  128.0 MiB/s  0:06 left");
    QTest::newRow("hours left") << 0 << 1048576ull << 8192ull * 1048576 << 1000ll
                                << QByteArray("   0%  1.0 MiB of 8.0 GiB  1.0 MiB/s  2:16:31 left");
    QTest::newRow("done") << 100 << 5000ull << 5000ull << 1000ll << QByteArray(" 100%  4.9 KiB of 4.9 KiB  4.9 KiB/s");
}

void TestProgressDisplay::line()
{
    QFETCH(int, percent);
    QFETCH(qulonglong, done);
    QFETCH(qulonglong, total);
    QFETCH(qlonglong, elapsed_ms);
    QFETCH(QByteArray, expected);
    QCOMPARE(mzip::ProgressDisplay::line(percent, done, total, elapsed_ms), expected);
}

// Bytes move the line inside one entry; redraws come at most every 100 ms, each begins with a
// carriage return and blanks out what a longer line left; the end adds one line break.
void TestProgressDisplay::redraws_over_itself()
{
    QByteArray shown;
    std::int64_t now = 0;
    mzip::ProgressDisplay display(
        true, [&shown](const QByteArray& text) { shown += text; }, [&now] { return now; });
    display.percent(50);
    QCOMPARE(shown, QByteArray("\r  50%  0:00"));
    shown.clear();
    now = 10;
    display.bytes(10, 100);  // too soon after the last drawing
    QVERIFY(shown.isEmpty());
    now = 200;
    display.bytes(80, 100);  // inside the last entry: the bytes lead
    QCOMPARE(shown, QByteArray("\r  80%  80 B of 100 B"));
    shown.clear();
    now = 1000;
    display.percent(100);
    display.percent(100);  // the service's final 100 draws nothing new
    display.finish();
    QCOMPARE(shown, QByteArray("\r 100%  80 B of 100 B  80 B/s  0:00 left\r 100%  80 B of 100 B  80 B/s  0:00 left\n"));

    QByteArray plain;
    mzip::ProgressDisplay lines(false, [&plain](const QByteArray& text) { plain += text; });
    lines.percent(50);
    lines.bytes(10, 100);
    lines.percent(100);
    lines.percent(100);
    lines.finish();
    QCOMPARE(plain, QByteArray("50\n100\n100\n"));
}

QTEST_GUILESS_MAIN(TestProgressDisplay)
#include "test_progress_display.moc"
