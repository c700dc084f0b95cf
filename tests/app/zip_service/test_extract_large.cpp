// ZIP entries past 4 GiB, written at test time by every peer and by our own writer from a
// sparse file of zeros, extract whole; our archive passes the peers' own tests. So does an
// entry of exactly 4 GiB - 1, whose size Info-ZIP zip and bsdtar write in the classic field
// alone. Each row takes some seconds to a minute or two and a few megabytes of disk: the
// zeros are written to memory-backed storage where there is some, and everything is deleted
// as the row ends.

#include "support/archive_readers.h"
#include "support/process.h"
#include "zip_service/zip_service.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace zip_service;

namespace {

// 4,200 MiB: past 4 GiB, so that sizes and offsets need their ZIP64 fields.
constexpr qint64 kLargeSize = qint64 {4200} << 20;
// The largest size the classic field holds.
constexpr qint64 kFullFieldSize = 0xFFFFFFFF;

// A folder on memory-backed storage when it has room for the extracted file, else in the
// usual temporary place.
std::unique_ptr<QTemporaryDir> work_folder()
{
    const QString shared = QStringLiteral("/dev/shm");
    if (QDir(shared).exists() && QStorageInfo(shared).bytesAvailable() > 3 * kLargeSize)
        return std::make_unique<QTemporaryDir>(shared + QStringLiteral("/morvane-large-XXXXXX"));
    return std::make_unique<QTemporaryDir>();
}

// Whether the file at path is size bytes of zeros.
bool all_zeros(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size)
        return false;
    const QByteArray zeros(8 << 20, '\0');
    for (qint64 done = 0; done < size;) {
        const QByteArray piece = file.read(zeros.size());
        if (piece.isEmpty() || piece != QByteArrayView(zeros).first(piece.size()))
            return false;
        done += piece.size();
    }
    return true;
}

// Whether the archive's last directory record states its uncompressed size as 0xFFFFFFFF in
// the classic field with no ZIP64 field: what the 4 GiB - 1 rows are there for.
bool full_field_without_zip64(const QString& archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::max<qint64>(0, file.size() - 65536)))
        return false;
    const QByteArray tail = file.readAll();
    const qsizetype record = tail.lastIndexOf(QByteArray("PK\x01\x02", 4));
    if (record < 0 || record + 46 > tail.size())
        return false;
    const auto le16 = [&](qsizetype at) {
        return static_cast<unsigned>(static_cast<unsigned char>(tail[at])) |
            (static_cast<unsigned>(static_cast<unsigned char>(tail[at + 1])) << 8);
    };
    if (tail.mid(record + 24, 4) != QByteArray(4, '\xFF'))
        return false;
    const qsizetype extra_end = record + 46 + le16(record + 28) + le16(record + 30);
    for (qsizetype at = record + 46 + le16(record + 28); at + 4 <= extra_end; at += 4 + le16(at + 2)) {
        if (le16(at) == 0x0001)
            return false;
    }
    return true;
}

}  // namespace

class TestExtractLarge : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ensure_utf8_locale(); }
    void entry_past_4_gib_data();
    void entry_past_4_gib();
};

void TestExtractLarge::entry_past_4_gib_data()
{
    QTest::addColumn<QString>("tool");  // empty: our own writer
    QTest::addColumn<QString>("script");  // bash, in the folder holding zeros.bin; $OUT is the archive
    QTest::addColumn<qint64>("size");
    const QString zip = QStringLiteral("zip -q -1 \"$OUT\" zeros.bin");
    const QString bsdtar =
        QStringLiteral("bsdtar --format zip --options zip:compression-level=1 -cf \"$OUT\" zeros.bin");
    QTest::newRow("Info-ZIP zip") << "zip" << zip << kLargeSize;
    QTest::newRow("7-Zip") << "7z"
                           << "7z a -tzip -mx1 -bd \"$OUT.zip\" zeros.bin >/dev/null && mv \"$OUT.zip\" \"$OUT\""
                           << kLargeSize;
    QTest::newRow("bsdtar") << "bsdtar" << bsdtar << kLargeSize;
    QTest::newRow("Python zipfile")
        << "python3"
        << "python3 -c 'import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],\"w\",zipfile.ZIP_DEFLATED,compresslevel=1); "
           "z.write(\"zeros.bin\"); z.close()' \"$OUT\""
        << kLargeSize;
    QTest::newRow("MorvaneZIP") << ""
                                << "" << kLargeSize;
    QTest::newRow("Info-ZIP zip, 4 GiB - 1") << "zip" << zip << kFullFieldSize;
    QTest::newRow("bsdtar, 4 GiB - 1") << "bsdtar" << bsdtar << kFullFieldSize;
}

void TestExtractLarge::entry_past_4_gib()
{
    QFETCH(QString, tool);
    QFETCH(QString, script);
    QFETCH(qint64, size);
    if (!tool.isEmpty() && !test_support::has_tool(tool))
        QSKIP("tool not installed");
    const std::unique_ptr<QTemporaryDir> work = work_folder();
    QVERIFY(work->isValid());
    const QString source = work->filePath(QStringLiteral("source"));
    const QString archive = work->filePath(QStringLiteral("large.zip"));
    test_support::write_sparse_file(source + QStringLiteral("/zeros.bin"), size);
    if (tool.isEmpty()) {
        create_archive({source + QStringLiteral("/zeros.bin")}, archive, QStringLiteral("zip"));
        // Our archive past 4 GiB must pass the peers' own tests.
        for (const auto& [checker, arguments] : std::vector<std::pair<QString, QStringList>> {
                 {QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}},
                 {QStringLiteral("7z"), {QStringLiteral("t"), archive}},
                 {QStringLiteral("bsdtar"), {QStringLiteral("-tf"), archive}},
                 {QStringLiteral("python3"),
                  {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-t"), archive}}}) {
            if (!test_support::has_tool(checker))
                continue;
            const test_support::ToolResult checked = test_support::run_tool(checker, arguments);
            QVERIFY2(checked.exit_code == 0, qPrintable(checker + QStringLiteral(": ") + checked.output));
        }
    } else {
        const test_support::ProcessRun shell = test_support::run_shell(
            script, {.folder = source, .environment = {{"OUT", archive}}, .timeout_ms = 600000});
        QVERIFY2(shell.exit_code == 0, shell.err.constData());
        if (size == kFullFieldSize)
            QVERIFY(full_field_without_zip64(archive));
    }
    QVERIFY(QDir(source).removeRecursively());

    const QString output = work->filePath(QStringLiteral("out"));
    extract_archive(archive, output);
    QVERIFY(all_zeros(output + QStringLiteral("/zeros.bin"), size));
}

QTEST_GUILESS_MAIN(TestExtractLarge)
#include "test_extract_large.moc"
