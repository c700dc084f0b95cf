#include "extract/extract_internal.h"

#include "extract/destination_rule.h"
#include "extract/output_tree.h"
#include "extract/zip_reader.h"
#include "zip_service/codec/codec_error.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace zip_service {

namespace {

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagPatchedData = 0x0020;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kUnicodePathField = 0x7075;
constexpr std::size_t kCopyChunk = 1 << 20;

// One text stands for every entry that cannot be decoded: encrypted, strongly encrypted,
// patched data or a method other than stored, Deflate, bzip2 and LZMA.
[[noreturn]] void refuse_undecodable_entry()
{
    throw InvalidInputError(QStringLiteral("암호가 설정된 ZIP/JAR 파일은 아직 지원하지 않습니다."));
}

bool cannot_decode(const ZipEntryInfo& entry)
{
    if (entry.flags & (kFlagEncrypted | kFlagPatchedData | kFlagStrongEncryption))
        return true;
    return entry.method != 0 && entry.method != 8 && entry.method != 12 && entry.method != 14;
}

// An Info-ZIP Unicode Path field (version 1) whose CRC matches the stored name.
std::optional<QString> unicode_path(const ZipEntryInfo& entry)
{
    const QByteArray& extra = entry.extra;
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const auto* field = reinterpret_cast<const unsigned char*>(extra.constData() + at);
        const qsizetype size = field[2] | (field[3] << 8);
        if (at + 4 + size > extra.size())
            break;
        if ((field[0] | (field[1] << 8)) == kUnicodePathField && size >= 5 && field[4] == 1) {
            const std::uint32_t stored = static_cast<std::uint32_t>(field[5] | (field[6] << 8) | (field[7] << 16)) |
                (static_cast<std::uint32_t>(field[8]) << 24);
            const auto crc =
                static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.raw_name.constData()),
                                                 static_cast<uInt>(entry.raw_name.size())));
            if (stored == crc)
                return QString::fromUtf8(extra.constData() + at + 9, size - 5);
        }
        at += 4 + size;
    }
    return std::nullopt;
}

// Flagged UTF-8 (bytes that are not become replacement characters, so the name still names
// the entry), else code page 437; backslashes are folder separators and show as "/".
QString entry_name(const ZipEntryInfo& entry)
{
    QString name;
    if (const std::optional<QString> unicode = unicode_path(entry)) {
        name = *unicode;
    } else if (entry.flags & kFlagUtf8) {
        name = QString::fromUtf8(entry.raw_name);
    } else {
        QStringDecoder decoder("IBM437");
        name = decoder.isValid() ? decoder.decode(entry.raw_name) : QString::fromLatin1(entry.raw_name);
    }
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

// Finds the entry's data before anything is created for it.
std::unique_ptr<codec::ByteSource> open_content(ZipReader& reader)
{
    try {
        return reader.content();
    } catch (const codec::CodecError& error) {
        throw ArchiveLibraryError(QString::fromUtf8(error.what()));
    }
}

void copy_content(codec::ByteSource& content, OutputFile& file, std::vector<std::uint8_t>& buffer)
{
    try {
        // Each chunk is written before the next is read: what came before a failed check stays on disk.
        while (const std::size_t got = content.read(buffer.data(), buffer.size()))
            file.write(buffer.data(), got);
    } catch (const codec::CodecError& error) {
        throw ArchiveLibraryError(QString::fromUtf8(error.what()));
    }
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
    ZipReader reader(archive_path);
    const std::uint64_t total = std::max<std::uint64_t>(1, reader.entry_count());
    OutputTree tree(base, archive_path);
    DestinationRule rule(base);
    std::vector<std::uint8_t> buffer(kCopyChunk);
    std::uint64_t done = 0;
    ZipEntryInfo entry;
    while (reader.next(entry)) {
        const QString name = entry_name(entry);
        // Whatever host system the entry names, its mode bits may mark a link.
        if (_zip_member_is_symlink(entry.external_attributes))
            throw InvalidInputError(
                QStringLiteral("보안을 위해 심볼릭 링크가 포함된 압축 파일은 해제하지 않습니다.\n항목: ") + name);
        const QStringList components = tree.components_of(rule.destination(name));
        if (name.endsWith(QLatin1Char('/'))) {
            tree.make_directory(components);
        } else {
            tree.make_parents(components);
            if (cannot_decode(entry))
                refuse_undecodable_entry();
            const std::unique_ptr<codec::ByteSource> content = open_content(reader);
            OutputFile file = tree.create_file(components);
            copy_content(*content, file, buffer);
            file.close();
        }
        ++done;
        report(report_progress, progress_percent(static_cast<std::size_t>(done), static_cast<std::size_t>(total)));
    }
}

}  // namespace zip_service
