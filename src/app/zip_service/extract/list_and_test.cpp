#include "zip_service/contents.h"

#include "zip_service/codec/zip_method.h"
#include "zip_service/names.h"

#include "common/cp437.h"
#include "extract/extract_internal.h"
#include "extract/tar_input.h"
#include "extract/zip_reader.h"
#include "formats/detect.h"

#include <archive_entry.h>

#include <ctime>

namespace zip_service {

namespace {

constexpr std::uint16_t kDirectoryAttribute = 0x10;

// MS-DOS date and time, in local time as ZIP writers record them.
std::int64_t from_dos_time(std::uint32_t dos)
{
    std::tm local {};
    local.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    local.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    local.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    local.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    local.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    local.tm_sec = static_cast<int>((dos & 0x1F) * 2);
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

QString compression_name(codec::Compression compression)
{
    switch (compression) {
    case codec::Compression::Gzip:
        return QStringLiteral("gzip");
    case codec::Compression::Bzip2:
        return QStringLiteral("bzip2");
    case codec::Compression::Xz:
        return QStringLiteral("xz");
    case codec::Compression::None:
        break;
    }
    return QStringLiteral("none");
}

void list_zip(const QString& archive, const std::function<void(const ArchiveEntry&)>& each)
{
    ZipReader reader(archive);
    Cp437Decoder cp437;
    ZipEntryInfo info;
    while (reader.next(info)) {
        ArchiveEntry entry;
        entry.name = zip_entry_name(info, cp437);
        const std::uint32_t unix_mode = info.external_attributes >> 16;
        if (_zip_member_is_symlink(info.external_attributes))
            entry.kind = ArchiveEntry::Kind::Link;
        else if (entry.name.endsWith(QLatin1Char('/')) || (info.external_attributes & kDirectoryAttribute))
            entry.kind = ArchiveEntry::Kind::Folder;
        entry.size = info.uncompressed_size;
        entry.compressed_size = info.compressed_size;
        entry.mtime = from_dos_time(info.dos_time);
        if (unix_mode != 0)
            entry.mode = unix_mode & 07777;
        entry.method = QString::fromStdString(codec::zip_method_name(info.method));
        each(entry);
    }
}

void list_tar(const QString& archive, codec::Compression compression,
              const std::function<void(const ArchiveEntry&)>& each)
{
    const QString method = compression_name(compression);
    _read_tar_members(archive, compression, [&](const TarMemberFacts& member) {
        ArchiveEntry entry;
        entry.name = member.name;
        if (member.hard_link || member.type == AE_IFLNK)
            entry.kind = ArchiveEntry::Kind::Link;
        else if (member.type == AE_IFDIR)
            entry.kind = ArchiveEntry::Kind::Folder;
        else if (member.type != AE_IFREG)
            entry.kind = ArchiveEntry::Kind::Other;
        entry.size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, member.size));
        entry.mtime = member.mtime;
        entry.mode = member.mode;
        entry.method = method;
        each(entry);
    });
}

}  // namespace

void list_archive(const QString& archive_path, const std::function<void(const ArchiveEntry&)>& each)
{
    const QString archive = _existing_archive(archive_path);
    const ArchiveFamily family = detect_archive(archive);
    if (family.zip)
        list_zip(archive, each);
    else
        list_tar(archive, family.compression, each);
}

TestSummary test_archive(const QString& archive_path, const ProgressCallback& report_progress, const StopCheck& stop,
                         const ByteProgressCallback& report_bytes)
{
    TestSummary summary;
    // Extraction reports once after each entry.
    const ProgressCallback counting = [&](int percent) {
        ++summary.entries;
        report(report_progress, percent);
    };
    const QString archive = _existing_archive(archive_path);
    const ArchiveFamily family = detect_archive(archive);
    // Messages that name the output folder name the one extraction makes by default.
    const QString folder = output_directory_beside(archive);
    if (family.zip)
        _extract_zip_family(archive, folder, counting, stop, ExtractMode::Check, report_bytes);
    else
        _extract_tar_family(archive, folder, counting, family.compression, stop, ExtractMode::Check,
                            report_bytes);
    report(report_progress, 100);
    return summary;
}

}  // namespace zip_service
