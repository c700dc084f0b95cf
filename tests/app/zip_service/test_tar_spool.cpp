// The work file that keeps a compressed TAR's decoded stream between the member list and the
// extraction: it gives back exactly what it kept, it is never seen in the folder it stands in
// (an extraction fills that folder with the archive's own names), and past its limit or on a
// failed write it gives up and frees its space, so that the job decodes twice instead of failing.

#include "support/archive_builders.h"
#include "support/temp_folder.h"

#include "common/platform.h"
#include "extract/tar_spool.h"

#include <QDir>
#include <QRandomGenerator>

#include <vector>

using namespace zip_service;

namespace {

std::vector<std::uint8_t> noise(std::size_t size, quint32 seed)
{
    std::vector<std::uint8_t> bytes(size);
    QRandomGenerator random(seed);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random.bounded(256));
    return bytes;
}

QStringList entries_of(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

std::vector<std::uint8_t> read_whole(int descriptor)
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const std::int64_t got = read_descriptor(descriptor, buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

}  // namespace

class TestTarSpool : public test_support::TempFolderTest {
    Q_OBJECT

private slots:
    void init() { make_temp_folder(); }

    void keeps_what_fits_data();
    void keeps_what_fits();
    void never_a_name_in_the_folder();
};

void TestTarSpool::keeps_what_fits_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("whole");
    // Pieces of 1 MiB and a short last one, as the decoder hands them over.
    QTest::newRow("nothing kept") << qint64 {1 << 20} << qint64 {0} << true;
    QTest::newRow("well below the limit") << qint64 {64 << 20} << qint64 {(5 << 20) + 123} << true;
    QTest::newRow("exactly the limit") << qint64 {(3 << 20) + 7} << qint64 {(3 << 20) + 7} << true;
    QTest::newRow("one byte past the limit") << qint64 {(3 << 20) + 6} << qint64 {(3 << 20) + 7} << false;
    QTest::newRow("no room at all") << qint64 {0} << qint64 {10} << false;
}

void TestTarSpool::keeps_what_fits()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, size);
    QFETCH(bool, whole);
    const std::vector<std::uint8_t> data = noise(static_cast<std::size_t>(size), 25);

    TarSpool spool(folder(), static_cast<std::uint64_t>(limit));
    for (std::size_t at = 0; at < data.size(); at += 1 << 20)
        spool.keep(data.data() + at, std::min<std::size_t>(1 << 20, data.size() - at));
    const int descriptor = spool.take_whole();
    if (!whole) {
        QCOMPARE(descriptor, -1);
        QCOMPARE(spool.take_whole(), -1);
        return;
    }
    QVERIFY(descriptor >= 0);
    QCOMPARE(spool.take_whole(), -1);  // handed over once
    const std::vector<std::uint8_t> back = read_whole(descriptor);
    close_descriptor(descriptor);
    QCOMPARE(back.size(), data.size());
    QVERIFY(back == data);
}

// While it is written, once it is dropped and once its reader is closed, the folder holds
// nothing but what was there (on Windows, where the work file needs a name, nothing once it closed).
void TestTarSpool::never_a_name_in_the_folder()
{
    const QString out = TempFolderTest::out();
    QVERIFY(QDir().mkpath(out));
    const std::vector<std::uint8_t> data = noise(3 << 20, 7);
    {
        TarSpool dropped(out, 1 << 20);
        dropped.keep(data.data(), data.size());
        QCOMPARE(dropped.take_whole(), -1);
        QCOMPARE(entries_of(out), QStringList());
    }
    TarSpool spool(out);
    spool.keep(data.data(), data.size());
#ifndef Q_OS_WIN
    QCOMPARE(entries_of(out), QStringList());
#endif
    const int descriptor = spool.take_whole();
    QVERIFY2(descriptor >= 0, "a folder with room takes the work file");
    QVERIFY(read_whole(descriptor) == data);
    close_descriptor(descriptor);
    QCOMPARE(entries_of(out), QStringList());
    QVERIFY(QDir().rmdir(out));  // empty, so a failed job can remove it
}

QTEST_GUILESS_MAIN(TestTarSpool)
#include "test_tar_spool.moc"
