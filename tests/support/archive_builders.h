/*
 * Turns in-memory descriptions of entries into ZIP files through minizip, and into TAR files or
 * bare compressed streams through libarchive. The small factory functions fill an entry with
 * consistent defaults, a test adjusts the fields it cares about, and a writer stores the entries
 * in the order of the vector. For ZIP, relabelling a method is a second pass over the closed file.
 * The writers check their steps with Qt Test macros, so a failed check marks the running test as
 * failed and leaves the helper early.
 */
#pragma once

// Small archives built in test code, including hostile ones that no ordinary tool writes.

#include "support/files.h"
#include "support/platform.h"
#include "zip_service/zip_service.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace test_support {

// One entry for write_zip. The upper 16 bits of external_attributes hold the Unix mode, which
// readers trust only because version_made_by names Unix as host: (3 << 8) | 30 is 798, host 3 in
// the high byte and version 3.0 in the low one.
struct ZipEntry {
    QByteArray name;  // raw bytes, as stored
    QByteArray data;
    int method = Z_DEFLATED;
    std::uint32_t external_attributes = 0;
    unsigned long version_made_by = (3 << 8) | 30;  // Unix
    unsigned long flags = 0;  // 0x800: UTF-8 name
    const char* password = nullptr;
    // Raw entries: data is written as is, with this CRC and uncompressed size.
    bool raw = false;
    // Used only with raw set. Both values go into the headers as given, so they may disagree with
    // data.
    std::uint32_t raw_crc = 0;
    std::uint64_t raw_size = 0;
    int dos_year = 2001;
    // Negative means no relabelling, since 0 is itself a valid method (stored). The data is still
    // packed by method, so set that to 0 as well for stored bytes.
    int patched_method = -1;  // written stored, then relabelled with this method
    QByteArray extra;  // extra fields, in the local header and the central directory alike
};

// A regular file with mode 0644: octal 0100644 is 0x81A4, so the attributes become 0x81A40000.
inline ZipEntry file_entry(const QByteArray& name, const QByteArray& data)
{
    ZipEntry entry;
    entry.name = name;
    entry.data = data;
    entry.external_attributes = 0100644u << 16;
    return entry;
}

// The name is stored as passed, so the caller supplies the trailing slash that marks a folder in
// ZIP. The attributes mark it twice, by the Unix type 040000 and by the MS-DOS folder bit 0x10,
// giving 0x41ED0010.
inline ZipEntry dir_entry(const QByteArray& name)
{
    ZipEntry entry;
    entry.name = name;
    entry.method = 0;
    entry.external_attributes = (040755u << 16) | 0x10;
    return entry;
}

// ZIP keeps a link's target as the entry's data; only the type bits 0120000 in the mode
// distinguish it from a file holding that text.
inline ZipEntry symlink_entry(const QByteArray& name, const QByteArray& target)
{
    ZipEntry entry = file_entry(name, target);
    entry.method = 0;
    entry.external_attributes = 0120777u << 16;
    return entry;
}

// Sets the compression method of the entry named name in its local header and its
// central-directory record: for methods that no writer at hand produces.
inline void patch_method(const QString& path, const QByteArray& name, std::uint16_t method)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    int patched = 0;
    // 46 is the fixed size of a central record, the longer of the two headers, so the fixed fields
    // read below stay inside the buffer. Stepping by one byte also passes over a "PK" that starts
    // no header.
    for (qsizetype at = 0; (at = bytes.indexOf("PK", at)) >= 0 && at + 46 <= bytes.size(); ++at) {
        const bool local = bytes.mid(at + 2, 2) == QByteArray("\x03\x04", 2);
        const bool central = bytes.mid(at + 2, 2) == QByteArray("\x01\x02", 2);
        if (!local && !central)
            continue;
        const qsizetype name_at = at + (local ? 30 : 46);
        // The name's length is little-endian. The casts keep bytes above 127 from turning
        // negative: 0x2C 0x01 gives 44 + 256 = 300.
        const auto length = static_cast<unsigned char>(bytes[at + (local ? 26 : 28)]) |
            (static_cast<unsigned char>(bytes[at + (local ? 27 : 29)]) << 8);
        if (bytes.mid(name_at, length) != name)
            continue;
        // The central record has an extra two-byte "version made by" field ahead, hence 10 rather
        // than 8.
        const qsizetype field = at + (local ? 8 : 10);
        bytes[field] = static_cast<char>(method & 0xFF);
        bytes[field + 1] = static_cast<char>(method >> 8);
        ++patched;
    }
    // One local header and one central record. A name that is absent gives 0 and one used by two
    // entries gives 4, so the name must be unique in the archive.
    QCOMPARE(patched, 2);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline void write_zip(const QString& path, const std::vector<ZipEntry>& entries, const QByteArray& prefix = {},
                      const char* comment = nullptr)
{
    QFile::remove(path);
    if (!prefix.isEmpty()) {
        // The inner scope closes the file, and so flushes the prefix, before minizip opens the
        // same path to append after it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(prefix);
    }
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(),
                            prefix.isEmpty() ? APPEND_STATUS_CREATE : APPEND_STATUS_CREATEAFTER);
    QVERIFY(zip);
    for (const ZipEntry& entry : entries) {
        // Zeroed so that dosDate stays 0, which makes minizip take the time from tmz_date. Months
        // count from 0 there, so 5 is June: the default is 2001-06-15 12:00.
        zip_fileinfo info {};
        info.tmz_date.tm_year = static_cast<uInt>(entry.dos_year);
        info.tmz_date.tm_mon = 5;
        info.tmz_date.tm_mday = 15;
        info.tmz_date.tm_hour = 12;
        info.external_fa = entry.external_attributes;
        // minizip needs the checksum in advance only for an encrypted entry, whose encryption
        // header is written before the data.
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), static_cast<uInt>(entry.data.size()));
        const auto extra_size = static_cast<uInt>(entry.extra.size());
        const void* extra = entry.extra.isEmpty() ? nullptr : entry.extra.constData();
        // The same extra bytes go to the local header and the central directory. Negative window
        // bits give deflate data without a zlib header, as ZIP requires.
        QCOMPARE(zipOpenNewFileInZip4_64(zip, entry.name.constData(), &info, extra, extra_size, extra, extra_size,
                                         nullptr, entry.method, entry.method == 0 ? 0 : 6, entry.raw ? 1 : 0,
                                         -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, entry.password, crc, entry.version_made_by,
                                         entry.flags, 0),
                 ZIP_OK);
        if (!entry.data.isEmpty())
            QCOMPARE(zipWriteInFileInZip(zip, entry.data.constData(), static_cast<unsigned>(entry.data.size())),
                     ZIP_OK);
        // In raw mode minizip computes neither size nor CRC, so the close call must supply them; a
        // few bytes of data can thus claim any uncompressed size.
        if (entry.raw)
            QCOMPARE(zipCloseFileInZipRaw64(zip, entry.raw_size, entry.raw_crc), ZIP_OK);
        else
            QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
    }
    QCOMPARE(zipClose(zip, comment), ZIP_OK);
    // Only zipClose writes the central directory, so patching has to wait until both copies of the
    // method are on disk.
    for (const ZipEntry& entry : entries) {
        if (entry.patched_method >= 0)
            patch_method(path, entry.name, static_cast<std::uint16_t>(entry.patched_method));
    }
}

// One member for write_tar. An empty hardlink or symlink means none is set, and data is written
// only for the type AE_IFREG.
struct TarMember {
    QByteArray name;  // UTF-8
    QByteArray data;
    unsigned type = AE_IFREG;
    unsigned mode = 0644;
    qint64 mtime = 1000000000;  // 2001-09-09
    QByteArray hardlink;
    QByteArray symlink;
};

inline TarMember tar_file(const QByteArray& name, const QByteArray& data, unsigned mode = 0644)
{
    TarMember member;
    member.name = name;
    member.data = data;
    member.mode = mode;
    return member;
}

inline TarMember tar_dir(const QByteArray& name)
{
    TarMember member;
    member.name = name;
    member.type = AE_IFDIR;
    member.mode = 0755;
    return member;
}

// For links, devices and other special members; the caller adds a link target afterwards where the
// type needs one.
inline TarMember tar_typed(const QByteArray& name, unsigned type)
{
    TarMember member;
    member.name = name;
    member.type = type;
    return member;
}

// format: ARCHIVE_FORMAT_TAR_* ; filter: ARCHIVE_FILTER_NONE, _GZIP, _BZIP2 or _XZ.
inline void write_tar(const QString& path, const std::vector<TarMember>& members,
                      int format = ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, int filter = ARCHIVE_FILTER_NONE)
{
    struct archive* a = archive_write_new();
    QVERIFY(a);
    QCOMPARE(archive_write_set_format(a, format), ARCHIVE_OK);
    if (filter != ARCHIVE_FILTER_NONE)
        QCOMPARE(archive_write_add_filter(a, filter), ARCHIVE_OK);
    QCOMPARE(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const TarMember& member : members) {
        struct archive_entry* entry = archive_entry_new();
#ifdef _WIN32
        // libarchive on Windows takes names through UTF-16.
        archive_entry_copy_pathname_w(entry, QString::fromUtf8(member.name).toStdWString().c_str());
#else
        archive_entry_set_pathname_utf8(entry, member.name.constData());
#endif
        archive_entry_set_filetype(entry, member.type);
        archive_entry_set_perm(entry, member.mode);
        archive_entry_set_mtime(entry, member.mtime, 0);
        if (!member.hardlink.isEmpty())
            archive_entry_set_hardlink(entry, member.hardlink.constData());
        if (!member.symlink.isEmpty())
            archive_entry_set_symlink(entry, member.symlink.constData());
        // Device members carry a major and minor number; a fixed pair serves every test.
        if (member.type == AE_IFCHR || member.type == AE_IFBLK) {
            archive_entry_set_rdevmajor(entry, 1);
            archive_entry_set_rdevminor(entry, 3);
        }
        // The header precedes the data, so the size must be known now. A hard link shares the
        // content of an earlier member and declares 0, so its data must stay empty.
        archive_entry_set_size(entry, member.type == AE_IFREG && member.hardlink.isEmpty() ? member.data.size() : 0);
        // libarchive's warnings are negative but rank above its failures, so this accepts a header
        // written with a warning and rejects the rest.
        QVERIFY(archive_write_header(a, entry) >= ARCHIVE_WARN);
        if (!member.data.isEmpty() && member.type == AE_IFREG)
            QCOMPARE(archive_write_data(a, member.data.constData(), static_cast<size_t>(member.data.size())),
                     static_cast<la_ssize_t>(member.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the filter, so it is checked here before
    // the handle is freed.
    QCOMPARE(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

// data compressed as one stream with the given filter (no archive format around it).
inline void write_compressed(const QString& path, const QByteArray& data, int filter)
{
    struct archive* a = archive_write_new();
    QVERIFY(a);
    QCOMPARE(archive_write_set_format_raw(a), ARCHIVE_OK);
    QCOMPARE(archive_write_add_filter(a, filter), ARCHIVE_OK);
    QCOMPARE(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    struct archive_entry* entry = archive_entry_new();
    // The raw format takes a single regular file and writes only its body; this name does not
    // reach the output.
    archive_entry_set_pathname(entry, "data");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, data.size());
    QCOMPARE(archive_write_header(a, entry), ARCHIVE_OK);
    if (!data.isEmpty())
        archive_write_data(a, data.constData(), static_cast<size_t>(data.size()));
    archive_entry_free(entry);
    QCOMPARE(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

// Folders as "name/", links as "<link>", files with their contents.
inline QMap<QString, QByteArray> read_tree(const QString& root)
{
    return test_support::tree_of(root);
}

// The message of the error that fn raises (empty when it raises none).
template <typename Error, typename Fn> QString error_text(Fn&& fn)
{
    // Only Error and types derived from it are caught; any other exception passes on to the
    // caller.
    try {
        fn();
    } catch (const Error& error) {
        return error.message();
    }
    return QString();
}

}  // namespace test_support
