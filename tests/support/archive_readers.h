/*
 * Reads finished archives into plain lists that outlive the reader, so tests can compare names,
 * header fields and contents at leisure. ZIP entries come in central directory order and TAR
 * entries in stored order, and either list can be reduced to its names. The two readers report
 * trouble differently: the ZIP one simply returns what it has gathered so far, while the TAR one
 * also sets a flag. The remaining helpers set file times and run outside tools for cross-checks.
 */
#pragma once

// Small helpers for the creation tests: building trees, reading back what we wrote
// (minizip for ZIP, libarchive for TAR) and running other archive tools.

#include "support/files.h"
#include "support/platform.h"
#include "support/process.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <minizip/unzip.h>

#include <utility>
#include <vector>

namespace test_support {

// Fields come from the central directory, except local_extra, which is read from the local header,
// and content.
struct ZipItem {
    QString name;
    // The high byte is the host system, to be compared after shifting: 798 >> 8 is 3, Unix.
    unsigned long version_made_by = 0;
    unsigned long flag = 0;
    unsigned long method = 0;
    // Date in the upper 16 bits, time in the lower: 2001-06-15 12:00 is 0x2ACF6000.
    unsigned long dos_date = 0;
    unsigned long external_attributes = 0;
    // Sizes in bytes of the two extra fields, which may differ for one entry.
    unsigned long central_extra = 0;
    int local_extra = 0;
    QByteArray content;
};

inline std::vector<ZipItem> read_zip(const QString& path, bool with_content = true)
{
    std::vector<ZipItem> items;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    // A file that cannot be opened gives an empty list, just as an archive without entries does.
    if (!zip)
        return items;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info {};
        // Room for a name of up to 4095 bytes and its ending zero.
        char name[4096];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        ZipItem item;
        item.name = QString::fromUtf8(name);
        item.version_made_by = info.version;
        item.flag = info.flag;
        item.method = info.compression_method;
        item.dos_date = info.dosDate;
        item.external_attributes = info.external_fa;
        item.central_extra = info.size_file_extra;
        // The local header can be queried only while the entry is open. An entry that does not
        // open is still listed, with local_extra 0 and no content.
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            // With a null buffer minizip returns the size of the local extra field instead of
            // copying it.
            item.local_extra = unzGetLocalExtrafield(zip, nullptr, 0);
            char buffer[65536];
            int count = 0;
            // Without with_content the test stops before the first read. A negative count,
            // minizip's error value, ends the loop like the end of the data.
            while (with_content && (count = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0)
                item.content.append(buffer, count);
            unzCloseCurrentFile(zip);
        }
        items.push_back(item);
    }
    unzClose(zip);
    return items;
}

struct TarItem {
    QString name;
    unsigned type = 0;  // AE_IFREG, AE_IFDIR, ...
    QString hard_link;
    // The size the header states; content holds what was actually read.
    qint64 size = 0;
    int permissions = 0;
    qint64 mtime = 0;
    QByteArray content;
};

// Every entry of a plain or compressed TAR archive; ok is false when the reader failed.
inline std::vector<TarItem> read_tar(const QString& path, bool* ok = nullptr)
{
    std::vector<TarItem> items;
    struct archive* reader = archive_read_new();
    // Compression is recognised from the data, so callers need not name it, while only TAR is
    // accepted as the format.
    archive_read_support_filter_all(reader);
    archive_read_support_format_tar(reader);
    bool good = archive_read_open_filename(reader, QFile::encodeName(path).constData(), 65536) == ARCHIVE_OK;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    // After a failed open no header is read. Any status but ARCHIVE_OK ends the loop, warnings
    // included.
    while (good && (status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
        TarItem item;
#ifdef _WIN32
        // libarchive on Windows hands names over as UTF-16 only.
        item.name = QString::fromWCharArray(archive_entry_pathname_w(entry));
        if (const wchar_t* link = archive_entry_hardlink_w(entry))
            item.hard_link = QString::fromWCharArray(link);
#else
        item.name = QString::fromUtf8(archive_entry_pathname_utf8(entry));
        if (const char* link = archive_entry_hardlink_utf8(entry))
            item.hard_link = QString::fromUtf8(link);
#endif
        item.type = archive_entry_filetype(entry);
        item.size = archive_entry_size(entry);
        item.permissions = archive_entry_perm(entry);
        item.mtime = archive_entry_mtime(entry);
        char buffer[65536];
        la_ssize_t count = 0;
        while ((count = archive_read_data(reader, buffer, sizeof(buffer))) > 0)
            item.content.append(buffer, static_cast<qsizetype>(count));
        items.push_back(item);
    }
    // Only reaching the end of the archive counts as success; the items read before a failure are
    // still returned.
    if (status != ARCHIVE_EOF)
        good = false;
    archive_read_free(reader);
    if (ok)
        *ok = good;
    return items;
}

// Works on both item types. Order and duplicates are kept, so a test can check the sequence of
// entries too.
template <typename Items> QStringList names_of(const Items& items)
{
    QStringList names;
    for (const auto& item : items)
        names << item.name;
    return names;
}

// Sets a file's modification time (seconds and nanoseconds since the epoch).
inline void set_mtime(const QString& path, qint64 seconds, long nanoseconds = 0)
{
    // The access time is set to the same value, and on POSIX a symbolic link is changed itself
    // rather than its target.
    QVERIFY2(set_file_times(path, seconds, nanoseconds), qPrintable(path));
}

struct ToolResult {
    int exit_code = -1;
    QString output;
};

// A peer archive tool, its output and errors as one text.
inline ToolResult run_tool(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    // The tests run under LANG=C; the tools need UTF-8 to show the Korean names.
    const ProcessRun run = run_process(program, arguments,
                                       {.folder = folder,
                                        .environment = {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}},
                                        .merge_output = true});
    // LC_ALL above asks the tool for UTF-8, which is what makes this decoding fit its output.
    return {run.exit_code, QString::fromUtf8(run.out)};
}

}  // namespace test_support
