#include "extract/extract_internal.h"

#include "extract/archive_handle.h"
#include "extract/destination_rule.h"
#include "zip_service/errors.h"
#include "extract/output_tree.h"
#include "zip_service/paths.h"
#include "extract/zip_directory.h"

#include <QFile>
#include <QStringDecoder>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zip_service {

namespace {

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagPatchedData = 0x0020;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;

// One text stands for every entry that cannot be decoded: encrypted, strongly encrypted,
// patched data or a method other than stored, Deflate, bzip2 and LZMA.
[[noreturn]] void refuse_undecodable_entry()
{
    throw InvalidInputError(QStringLiteral("암호가 설정된 ZIP/JAR 파일은 아직 지원하지 않습니다."));
}

QString from_code_page_437(const char* raw)
{
    QStringDecoder decoder("IBM437");
    if (!decoder.isValid())
        return QString::fromLatin1(raw);
    return decoder.decode(QByteArrayView(raw, static_cast<qsizetype>(std::strlen(raw))));
}

// The reader cuts names at their first NUL. Names flagged UTF-8, or carrying an Info-ZIP
// Unicode Path field, come through the reader's UTF-8 form; all others are code page 437.
QString entry_name(struct archive_entry* entry, const ZipCentralRecord* record)
{
    const char* raw = archive_entry_pathname(entry);
    QString name;
    if (!record || (record->flags & kFlagUtf8) || record->has_unicode_path) {
        if (const char* utf8 = archive_entry_pathname_utf8(entry))
            name = QString::fromUtf8(utf8);
        else if (raw)
            name = from_code_page_437(raw);
    } else if (raw) {
        name = from_code_page_437(raw);
    } else if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
        name = QString::fromUtf8(utf8);
    }
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

bool cannot_decode(struct archive_entry* entry, const ZipCentralRecord* record)
{
    if (archive_entry_is_encrypted(entry))
        return true;
    if (!record)
        return false;
    if (record->flags & (kFlagEncrypted | kFlagPatchedData | kFlagStrongEncryption))
        return true;
    // Stored, Deflate, bzip2 and LZMA only.
    return record->method != 0 && record->method != 8 && record->method != 12 && record->method != 14;
}

bool is_undecodable_error(struct archive* reader)
{
    const char* text = archive_error_string(reader);
    return text &&
        (std::strstr(text, "Unsupported ZIP compression method") || std::strstr(text, "ncrypt") ||
         std::strstr(text, "assphrase"));
}

ArchiveReader open_zip(const QString& archive_path)
{
    ArchiveReader reader = new_archive_reader();
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archive_path).constData(), kArchiveReadBlock) !=
        ARCHIVE_OK)
        throw_archive_error(reader.get());
    return reader;
}

// Only for a central directory that could not be read here: the reader's own count.
std::size_t count_entries(const QString& archive_path)
{
    ArchiveReader reader = open_zip(archive_path);
    std::size_t count = 0;
    struct archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) >= ARCHIVE_WARN)
        ++count;
    return count;
}

}  // namespace

bool _zip_member_is_symlink(std::uint32_t external_attributes)
{
    const std::uint32_t mode = external_attributes >> 16;
    return (mode & 0170000u) == 0120000u;
}

void _extract_zip_family(const QString& archive_path, const QString& output_directory,
                         const ProgressCallback& report_progress)
{
    const QString base = normalize_path(output_directory);
    const std::optional<std::vector<ZipCentralRecord>> records = read_zip_central_directory(archive_path);

    // The reader takes a bare end record for no archive at all; it is an archive without entries.
    if (records && records->empty())
        return;

    ArchiveReader reader = open_zip(archive_path);
    struct archive* a = reader.get();
    const std::size_t total = std::max<std::size_t>(1, records ? records->size() : count_entries(archive_path));
    OutputTree tree(base, archive_path);
    DestinationRule rule(base);
    std::size_t done = 0;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            throw_archive_error(a);
        const ZipCentralRecord* record = records && done < records->size() ? &(*records)[done] : nullptr;
        const QString name = entry_name(entry, record);

        // Whatever host system the entry names, its mode bits may mark a link.
        if (archive_entry_filetype(entry) == AE_IFLNK ||
            (record && _zip_member_is_symlink(record->external_attributes)))
            throw InvalidInputError(
                QStringLiteral("보안을 위해 심볼릭 링크가 포함된 압축 파일은 해제하지 않습니다.\n항목: ") + name);
        const QStringList components = tree.components_of(rule.destination(name));

        if (name.endsWith(QLatin1Char('/'))) {
            tree.make_directory(components);
        } else {
            tree.make_parents(components);
            if (cannot_decode(entry, record))
                refuse_undecodable_entry();
            OutputFile file = tree.create_file(components);
            // The reader fails on an empty LZMA entry; an empty entry has nothing to read.
            const bool empty = archive_entry_size_is_set(entry) && archive_entry_size(entry) == 0;
            while (!empty) {
                const void* block = nullptr;
                size_t size = 0;
                la_int64_t offset = 0;
                const int status = archive_read_data_block(a, &block, &size, &offset);
                if (status == ARCHIVE_EOF)
                    break;
                // The CRC is checked with the last block; a mismatch comes as a warning
                // with that block, which is written first so the part read stays on disk.
                if (size > 0 && status >= ARCHIVE_WARN)
                    file.write_at(block, size, offset);
                if (status != ARCHIVE_OK) {
                    if (is_undecodable_error(a))
                        refuse_undecodable_entry();
                    throw_archive_error(a);
                }
            }
            file.close();
        }
        ++done;
        report(report_progress, progress_percent(done, total));
    }
}

}  // namespace zip_service
