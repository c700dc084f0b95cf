// Naming rules of the archive service: format keys, target extensions, extraction
// folder names, numbered output folders and unique top-level names.

#include "zip_service/zip_service.h"
#include "formats/names_internal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zip_service;

// Apart from the two unique_output_directory tests, these cases pass plain strings and set up
// nothing on disk: a path such as /d/backup does not have to exist.
class TestNames : public QObject {
    Q_OBJECT

private slots:
    void archive_extension_of_format_data();
    void archive_extension_of_format();
    void unsupported_format_is_refused_with_the_text_as_passed();

    void ensure_archive_extension_table_data();
    void ensure_archive_extension_table();
    void ensure_archive_extension_keeps_folder_and_expands_tilde();
    void ensure_archive_extension_refuses_unknown_format_first();

    void default_extract_folder_name_table_data();
    void default_extract_folder_name_table();

    void unique_output_directory_numbers_after_whole_name();
    void unique_output_directory_counts_files_not_dangling_links();

    void unique_root_name_sequences_data();
    void unique_root_name_sequences();

    void case_folding_is_full();
};

void TestNames::archive_extension_of_format_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("zip") << "zip"
                         << ".zip";
    // The key is trimmed and compared without regard to case, and the result is the extension in
    // lower case, whatever the spelling of the input.
    QTest::newRow("spaces and capitals") << " TAR.GZ "
                                         << ".tar.gz";
    QTest::newRow("mixed case") << "Zip"
                                << ".zip";
    QTest::newRow("tbz2") << "tbz2"
                          << ".tbz2";
    QTest::newRow("tar.bz2") << "TAR.BZ2"
                             << ".tar.bz2";
    QTest::newRow("tgz with tab") << "\ttgz\n"
                                  << ".tgz";
}

void TestNames::archive_extension_of_format()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QCOMPARE(archive_extension(format), extension);
}

// The lookup trims and folds its input, but the error shows the text untouched: " JAR " keeps its
// spaces and capitals. JAR can be extracted yet is no format for creating, so it is refused like
// rar.
void TestNames::unsupported_format_is_refused_with_the_text_as_passed()
{
    for (const QString& format : {QStringLiteral("rar"), QStringLiteral(" JAR "), QStringLiteral("")}) {
        try {
            archive_extension(format);
            // QFAIL records the failure and returns, so the remaining formats are skipped. An
            // exception of another type is not caught here and fails the test as well.
            QFAIL("an unsupported format was accepted");
        } catch (const InvalidInputError& error) {
            QCOMPARE(error.message(), QStringLiteral("지원하지 않는 압축 생성 형식입니다:\n") + format);
        }
    }
}

void TestNames::ensure_archive_extension_table_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain name") << "/d/backup"
                                << "zip"
                                << "/d/backup.zip";
    // An extension that belongs to a creation format is replaced, not added to, so changing the
    // format does not pile up endings.
    QTest::newRow("tar replaced by zip") << "/d/backup.tar"
                                         << "zip"
                                         << "/d/backup.zip";
    // A compound extension goes as a whole: "backup.tar.gz" is cut to "backup". Cutting at the
    // last dot would give "backup.tar.tgz".
    QTest::newRow("tar.gz to tgz") << "/d/backup.tar.gz"
                                   << "tgz"
                                   << "/d/backup.tgz";
    QTest::newRow("tgz to tar.gz") << "/d/backup.tgz"
                                   << "tar.gz"
                                   << "/d/backup.tar.gz";
    QTest::newRow("tar to tar.bz2") << "/d/backup.tar"
                                    << "tar.bz2"
                                    << "/d/backup.tar.bz2";
    // A path that already ends in the wanted extension, in any letter case, is returned as it is,
    // so the user's capitals survive.
    QTest::newRow("user case kept") << "/d/BACKUP.TAR.GZ"
                                    << "tar.gz"
                                    << "/d/BACKUP.TAR.GZ";
    QTest::newRow("Backup.ZIP kept") << "/d/Backup.ZIP"
                                     << "zip"
                                     << "/d/Backup.ZIP";
    // Endings outside the creation formats count as part of the name, and the new one is appended.
    // The same goes for .7z and for a lone .gz below, although tar.gz is a known format.
    QTest::newRow("jar is not replaced") << "/d/backup.jar"
                                         << "zip"
                                         << "/d/backup.jar.zip";
    QTest::newRow("7z appended") << "/d/backup.7z"
                                 << "tar"
                                 << "/d/backup.7z.tar";
    QTest::newRow("gz appended") << "/d/backup.gz"
                                 << "tar.gz"
                                 << "/d/backup.gz.tar.gz";
    QTest::newRow("tbz2 to zip") << "/d/x.TBZ2"
                                 << "zip"
                                 << "/d/x.zip";
    // Cutting ".zip" leaves no name at all, so a fixed default name takes its place.
    QTest::newRow("only an extension") << "/d/.zip"
                                       << "tar"
                                       << "/d/MorvaneArchive.tar";
    // The check for the wanted extension comes before any cutting, so this path stays, while the
    // row above with another format gets the default name.
    QTest::newRow("only the target extension") << "/d/.zip"
                                               << "zip"
                                               << "/d/.zip";
    QTest::newRow("relative stays relative") << "out/a.tar"
                                             << " ZIP "
                                             << "out/a.zip";
    QTest::newRow("Korean name") << "/d/사진.tar"
                                 << "tbz2"
                                 << "/d/사진.tbz2";
}

void TestNames::ensure_archive_extension_table()
{
    QFETCH(QString, path);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(ensure_archive_extension(path, format), expected);
}

void TestNames::ensure_archive_extension_keeps_folder_and_expands_tilde()
{
    // The tilde is replaced by the home folder, so the result can be used as a path without a
    // shell.
    QCOMPARE(ensure_archive_extension(QStringLiteral("~/x.tar"), QStringLiteral("zip")), QDir::homePath() + "/x.zip");
    // The folder part is neither resolved nor cleaned.
    QCOMPARE(ensure_archive_extension(QStringLiteral("a/../b/x"), QStringLiteral("tar")),
             QStringLiteral("a/../b/x.tar"));
}

// "/" has no file name to put an extension on, so it is refused with a valid format as well. Both
// calls end in InvalidInputError.
void TestNames::ensure_archive_extension_refuses_unknown_format_first()
{
    QVERIFY_THROWS_EXCEPTION(InvalidInputError, ensure_archive_extension(QStringLiteral("/"), QStringLiteral("rar")));
    QVERIFY_THROWS_EXCEPTION(InvalidInputError, ensure_archive_extension(QStringLiteral("/"), QStringLiteral("zip")));
}

void TestNames::default_extract_folder_name_table_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("folder");
    // The known archive endings, compound ones included, are cut whole and in any letter case. The
    // rest of the name keeps its capitals, as the next rows show.
    QTest::newRow("tar.bz2") << "/a/photos.tar.bz2"
                             << "photos";
    QTest::newRow("TBZ2 capitals") << "/a/PHOTOS.TBZ2"
                                   << "PHOTOS";
    QTest::newRow("TAR.GZ capitals") << "/a/Backup.TAR.GZ"
                                     << "Backup";
    QTest::newRow("tbz") << "data.tbz"
                         << "data";
    QTest::newRow("jar") << "app.jar"
                         << "app";
    QTest::newRow("unknown suffix") << "notes.7z"
                                    << "notes";
    // An ending outside the known list loses its last part only, so ".tar" stays here, while
    // "photos.tar.bz2" above becomes "photos".
    QTest::newRow("only last suffix") << "data.tar.xz"
                                      << "data.tar";
    QTest::newRow("no suffix") << "README"
                               << "README";
    QTest::newRow("no suffix 2") << "/x/archive"
                                 << "archive";
    QTest::newRow("dots") << "a.b.c"
                          << "a.b";
    // When nothing is left before the ending, a fixed Korean folder name is used, for the single
    // ending and the compound one alike.
    QTest::newRow("only an extension") << "/x/.zip"
                                       << "압축해제";
    QTest::newRow("only a compound extension") << ".tar.gz"
                                               << "압축해제";
    // A leading dot begins the name and not a suffix, so nothing is cut. ".zip" differs because it
    // is a known archive ending.
    QTest::newRow("hidden file") << ".profile"
                                 << ".profile";
    // Nothing follows the dot, so there is no suffix to cut and the dot stays.
    QTest::newRow("trailing dot") << "notes."
                                  << "notes.";
    QTest::newRow("leading dots") << "..data"
                                  << "..data";
    QTest::newRow("Korean") << "/x/사진 모음.zip"
                            << "사진 모음";
}

void TestNames::default_extract_folder_name_table()
{
    QFETCH(QString, archive);
    QFETCH(QString, folder);
    QCOMPARE(default_extract_folder_name(archive), folder);
}

// Each call looks at the disk again: the test makes the folder that was free before it asks for
// the next one. Numbers start at 2, since the unnumbered folder counts as the first.
void TestNames::unique_output_directory_numbers_after_whole_name()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString photos = dir.filePath("photos");
    QCOMPARE(unique_output_directory(photos), photos);
    QVERIFY(QDir(dir.path()).mkpath("photos"));
    QCOMPARE(unique_output_directory(photos), photos + "_2");
    QVERIFY(QDir(dir.path()).mkpath("photos_2"));
    QCOMPARE(unique_output_directory(photos), photos + "_3");

    QVERIFY(QDir(dir.path()).mkpath("release.2024"));
    // The number goes behind the whole name, because a dot in a folder name does not start a
    // suffix. _unique_root_name turns the same name into "release_2.2024" instead.
    QCOMPARE(unique_output_directory(dir.filePath("release.2024")), dir.filePath("release.2024_2"));
}

void TestNames::unique_output_directory_counts_files_not_dangling_links()
{
#ifdef _WIN32
    QSKIP("symbolic links need a privilege on Windows");
#else
    QTemporaryDir dir;
    QFile file(dir.filePath("photos"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A plain file occupies the name just as a folder would.
    QCOMPARE(unique_output_directory(dir.filePath("photos")), dir.filePath("photos_2"));

    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    // The link exists but its target does not. The existence check follows links, so the name
    // counts as free and gets no number.
    QCOMPARE(unique_output_directory(dir.filePath("dangling")), dir.filePath("dangling"));
#endif
}

void TestNames::unique_root_name_sequences_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("single") << QStringList {"report.txt"} << QStringList {"report.txt"};
    QTest::newRow("same name twice") << QStringList {"report.txt", "report.txt"}
                                     << QStringList {"report.txt", "report_2.txt"};
    QTest::newRow("number before last suffix")
        << QStringList {"release.2024", "release.2024"} << QStringList {"release.2024", "release_2.2024"};
    // Just the last suffix is split off here, so the number lands between .tar and .gz. The
    // compound endings known to default_extract_folder_name play no part.
    QTest::newRow("compound suffix") << QStringList {"a.tar.gz", "a.tar.gz"} << QStringList {"a.tar.gz", "a.tar_2.gz"};
    // The second name takes a_2.txt, so the third, which asks for exactly that, is numbered from
    // its own stem and becomes a_2_2.txt.
    QTest::newRow("skips taken numbers") << QStringList {"a.txt", "a.txt", "a_2.txt"}
                                         << QStringList {"a.txt", "a_2.txt", "a_2_2.txt"};
    // Comparison folds case: REPORT.TXT clashes with report.txt, and REPORT_2.TXT with
    // report_2.txt, so 3 is the first free number. The output keeps the capitals of its own input.
    QTest::newRow("case counts as same") << QStringList {"report.txt", "report.txt", "REPORT.TXT"}
                                         << QStringList {"report.txt", "report_2.txt", "REPORT_3.TXT"};
    QTest::newRow("Docs and docs") << QStringList {"Docs", "docs"} << QStringList {"Docs", "docs_2"};
    QTest::newRow("Straße and STRASSE") << QStringList {"Straße", "STRASSE"} << QStringList {"Straße", "STRASSE_2"};
    // An empty name is replaced by "item" first and then numbered like any other.
    QTest::newRow("empty names") << QStringList {"", ""} << QStringList {"item", "item_2"};
    QTest::newRow("hidden files") << QStringList {".profile", ".profile"} << QStringList {".profile", ".profile_2"};
}

void TestNames::unique_root_name_sequences()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    // One set is shared by the calls of a row, and _unique_root_name records in it what it hands
    // out; otherwise a repeated name could not be noticed. The results therefore depend on the
    // order of the names.
    QSet<QString> used;
    QStringList got;
    for (const QString& name : names)
        got << _unique_root_name(name, used);
    QCOMPARE(got, expected);
}

void TestNames::case_folding_is_full()
{
    // Full folding turns ß into "ss", so six letters equal seven. Lowering letters one by one
    // would keep them different and let two such names meet on a file system that folds case.
    QCOMPARE(case_fold(QStringLiteral("Straße")), case_fold(QStringLiteral("STRASSE")));
    QVERIFY(folded_ends_with(QStringLiteral("archive.ZIP"), QStringLiteral(".zip")));
}

QTEST_GUILESS_MAIN(TestNames)
#include "test_names.moc"
