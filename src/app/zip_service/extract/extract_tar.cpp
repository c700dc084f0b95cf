#include "extract/extract_internal.h"
#include "common/byte_meter.h"

#include "common/system_error.h"
#include "extract/check_tree.h"
#include "extract/destination_rule.h"
#include "zip_service/errors.h"
#include "extract/output_tree.h"
#include "extract/tar_input.h"
#include "extract/tar_spool.h"
#include "zip_service/paths.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace zip_service {

namespace {

[[noreturn]] void refuse_not_tar()
{
    throw InvalidInputError(QStringLiteral("올바른 TAR 계열 압축 파일이 아닙니다."));
}

// Decoded data that the member list keeps for extraction when there is no spool (a check, or
// a disk without room for one), so that the start of the stream is not decoded twice: a small
// archive is decoded once in all, and extraction stays near 50 MB with it.
constexpr std::size_t kKeptForExtraction = std::size_t {8} << 20;

struct MemberList {
    std::size_t count = 0;
    std::shared_ptr<codec::DecodedHead> head;
};

// The whole member list first, so that the total is known and a broken stream fails before
// anything is written. A damaged header after good members ends the list there; the reader
// would otherwise skip ahead looking for the next valid one. each, when given, sees every
// member's facts in archive order; spool, when given, keeps the decoded stream.
MemberList read_member_list(const QString& archive_path, codec::Compression compression,
                            const std::function<void(const TarMemberFacts&)>& each = {}, TarSpool* spool = nullptr)
{
    auto head = std::make_shared<codec::DecodedHead>(kKeptForExtraction);
    codec::DecoderOptions options;
    options.record = head.get();
    TarInput input(archive_path, compression, options, spool);
    std::size_t count = 0;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = input.next_header(entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status == ARCHIVE_RETRY && count > 0)
            break;
        if (status < ARCHIVE_WARN) {
            if (count == 0 && !input.decoding_failed())
                refuse_not_tar();
            input.throw_error();
        }
        ++count;
        if (each)
            each(tar_member_facts(input, entry));
        if (input.skip_data() < ARCHIVE_WARN)
            input.throw_error();
    }
    input.verify_to_end();
    return {count, std::move(head)};
}

// The header types that libarchive reads as a folder or a regular file and that are one:
// folders ('5', GNU's dump folder 'D', or a file type whose name ends in "/"), regular files
// ('0' or an old NUL, contiguous '7', GNU sparse 'S'). Anything else libarchive turns into a
// regular file because the standard says so, but it is no file we know.
bool known_type(char header_type, unsigned file_type)
{
    if (header_type == 0)
        return false;  // the header could not be followed to the entry's data
    if (file_type == AE_IFDIR)
        return std::strchr("5D07", header_type) != nullptr;
    return std::strchr("07S", header_type) != nullptr;
}

[[noreturn]] void refuse_member(const char* reason, const QString& name)
{
    throw InvalidInputError(QString::fromUtf8(reason) + QStringLiteral("\n항목: ") + name);
}

// Every refusal of a member, in their order: a volume label in front of it, the destination
// rule, links, special files, any other type.
void check_member(const TarMemberFacts& member, DestinationRule& rule)
{
    // libarchive passes over a GNU volume label to the member after it.
    if (member.header.volume_label)
        refuse_member("지원하지 않는 TAR 항목 형식이 포함되어 있습니다.", decode_path(*member.header.volume_label));
    const QString& name = member.shown.name;
    rule.check(name);  // refuses unsafe names; its result is not used further
    const unsigned type = member.type;
    if (member.shown.kind == ArchiveEntry::Kind::Link)
        refuse_member("보안을 위해 링크가 포함된 TAR 파일은 해제하지 않습니다.", name);
    if (type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO)
        refuse_member("보안을 위해 특수 파일이 포함된 TAR 파일은 해제하지 않습니다.", name);
    if (member.shown.kind == ArchiveEntry::Kind::Other || !known_type(member.header.type, type))
        refuse_member("지원하지 않는 TAR 항목 형식이 포함되어 있습니다.", name);
}

// Plain data: no set-id, sticky or group/other write bits; execute only with owner execute;
// the owner can always read and write.
unsigned data_permissions(unsigned mode)
{
    mode &= 0755u;
    if (!(mode & 0100u))
        mode &= ~0111u;
    return mode | 0600u;
}

void write_member_data(const TarInput& input, struct archive_entry* entry, EntryFile& file, const StopCheck& stop,
                       ByteMeter& bytes)
{
    struct archive* a = input.archive();
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(a, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_OK)
            input.throw_error();
        check_stop(stop);
        file.write_at(block, size, offset);
        bytes.add(size);
    }
    // A sparse member may end in a hole.
    if (archive_entry_size_is_set(entry))
        file.extend_to(archive_entry_size(entry));
}

// The members' components as the extraction loop finds them, for a check to confirm a refusal.
EntryWalk tar_entries(const QString& archive_path, codec::Compression compression)
{
    return [archive_path, compression](const EntryVisitor& visit) {
        bool stopped = false;
        read_member_list(archive_path, compression, [&](const TarMemberFacts& member) {
            if (!stopped &&
                !visit(member_name_components(member.shown.name), member.shown.kind == ArchiveEntry::Kind::Folder))
                stopped = true;
        });
    };
}

}  // namespace

void _list_tar_family(const QString& archive_path, codec::Compression compression,
                      const std::function<void(const ArchiveEntry&)>& each)
{
    read_member_list(archive_path, compression, [&](const TarMemberFacts& member) { each(member.shown); });
}

void _extract_tar_family(const QString& archive_path, const QString& output_directory, codec::Compression compression,
                         const ProgressCallback& report_progress, const StopCheck& stop, ExtractMode mode,
                         const ByteProgressCallback& report_bytes)
{
    const QString base = normalize_path(output_directory);
    // A bzip2 or xz stream is decoded once: extraction reads what the member list decoded.
    // A plain TAR is read again from the archive, and a gzip stream decoded again, which is
    // faster than writing its TAR to a work file and reading it back (289 MB of files on two
    // cores: 0.71 s decoding twice, 1.02 s through the work file).
    std::optional<TarSpool> spool;
    if (mode == ExtractMode::Write &&
        (compression == codec::Compression::Bzip2 || compression == codec::Compression::Xz))
        spool.emplace(base);
    // The sizes come with the list that is read first anyway.
    std::uint64_t content = 0;
    MemberList list = read_member_list(
        archive_path, compression,
        [&](const TarMemberFacts& member) {
            if (member.shown.kind != ArchiveEntry::Kind::Folder)
                content += member.shown.size;
        },
        spool ? &*spool : nullptr);
    ByteMeter bytes(report_bytes, [&] { return content; });
    const std::size_t count = list.count;
    const std::size_t total = std::max<std::size_t>(1, count);

    const int decoded = spool ? spool->take_whole() : -1;
    spool.reset();
    std::optional<TarInput> reading;
    if (decoded >= 0) {
        list.head.reset();
        reading.emplace(decoded, compression);
    } else {
        codec::DecoderOptions options;
        options.replay = std::move(list.head);
        reading.emplace(archive_path, compression, std::move(options));
    }
    TarInput& input = *reading;
    std::optional<OutputTree> tree;
    std::optional<CheckTree> check;
    ExtractOutput& output = mode == ExtractMode::Write
        ? static_cast<ExtractOutput&>(tree.emplace(base, archive_path))
        : check.emplace(base, archive_path, tar_entries(archive_path, compression));
    DestinationRule rule(output.disk());
    for (std::size_t done = 0; done < count;) {
        check_stop(stop);
        struct archive_entry* entry = nullptr;
        const int status = input.next_header(entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            input.throw_error();
        const TarMemberFacts member = tar_member_facts(input, entry);
        check_member(member, rule);

        // The rule only judges the name; the member is written under its own name.
        const QStringList components = member_name_components(member.shown.name);
        const std::int64_t seconds = member.shown.mtime;
        const long nanoseconds = archive_entry_mtime_nsec(entry);
        if (member.shown.kind == ArchiveEntry::Kind::Folder) {
            output.make_directory(components, seconds, nanoseconds);
        } else {
            const std::unique_ptr<EntryFile> file = output.open_file(components);
            write_member_data(input, entry, *file, stop, bytes);
            file->try_set_permissions(data_permissions(member.shown.mode.value_or(0)));
            file->try_set_times(seconds, nanoseconds);
            file->close();
        }
        ++done;
        report(report_progress, progress_percent(done, total));
    }
    input.verify_to_end();
}

}  // namespace zip_service
