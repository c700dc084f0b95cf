#include "extract/extract_internal.h"

#include "extract/destination_rule.h"
#include "extract/output_tree.h"
#include "extract/zip_reader.h"
#include "common/codec_errors.h"
#include "common/cp437.h"
#include "zip_service/codec/decoder.h"
#include "zip_service/codec/read_ahead.h"
#include "zip_service/codec/work_pool.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"


#include <zlib.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace zip_service {

namespace {

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagPatchedData = 0x0020;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kUnicodePathField = 0x7075;
constexpr std::size_t kCopyChunk = 1 << 20;
// Entries up to this size are decoded whole on the workers, several at once; larger ones
// are decoded on a thread of their own while they are written, in pieces.
constexpr std::uint64_t kWholeEntryLimit = 1 << 20;
constexpr std::size_t kStreamPieces = 3;
constexpr std::uint64_t kBatchBytes = 1 << 20;
constexpr std::size_t kBatchEntries = 64;

// One text stands for every entry that cannot be decoded: encrypted, strongly encrypted,
// patched data or a method other than stored, Deflate, bzip2 and LZMA.
[[noreturn]] void refuse_undecodable_entry()
{
    throw InvalidInputError(QStringLiteral("암호가 설정된 ZIP/JAR 파일은 아직 지원하지 않습니다."));
}

// Encryption marked in the directory or only in the local header counts alike.
bool cannot_decode(const ZipEntryInfo& entry)
{
    constexpr std::uint16_t kRefused = kFlagEncrypted | kFlagPatchedData | kFlagStrongEncryption;
    if ((entry.flags | entry.local_flags) & kRefused)
        return true;
    return !codec::zip_method_supported(entry.method);
}

// An Info-ZIP Unicode Path field (version 1) whose CRC matches the stored name. It stands
// for names stored without the UTF-8 flag; a flagged name is already its own truth.
std::optional<QString> unicode_path(const ZipEntryInfo& entry)
{
    if (entry.flags & kFlagUtf8)
        return std::nullopt;
    const std::optional<QByteArrayView> field = find_extra_field(entry.extra, kUnicodePathField);
    if (!field || field->size() < 5 || field->at(0) != 1)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(field->data());
    const std::uint32_t stored = static_cast<std::uint32_t>(bytes[1] | (bytes[2] << 8) | (bytes[3] << 16)) |
        (static_cast<std::uint32_t>(bytes[4]) << 24);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.raw_name.constData()), static_cast<uInt>(entry.raw_name.size())));
    if (stored != crc)
        return std::nullopt;
    return decode_path(field->sliced(5));
}

// Flagged UTF-8 (bytes that are not UTF-8 are kept, so two such names stay two files), else
// code page 437; backslashes are folder separators and show as "/".
// cp437 is one decoder for the whole job: opening one per name cost more than the decoding.
QString entry_name(const ZipEntryInfo& entry, Cp437Decoder& cp437)
{
    QString name;
    if (const std::optional<QString> unicode = unicode_path(entry)) {
        name = *unicode;
    } else if (entry.flags & kFlagUtf8) {
        name = decode_path(entry.raw_name);
    } else {
        name = cp437.decode(entry.raw_name);
    }
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

// What one entry leaves on disk, ready on a worker and written in directory order.
struct EntryWork {
    QStringList components;
    bool directory = false;
    ZipContent content;
    // Not cleared before decoding fills it: most entries are small and many.
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    // Thrown once the data decoded before it is written, as if it had been streamed.
    std::exception_ptr error;
};

// Small entries travel in batches, so a worker's wake-up and its result's hand-over are
// shared by many files.
using EntryBatch = std::vector<EntryWork>;

void decode_whole(EntryWork& work)
{
    if (work.directory)
        return;
    const auto capacity = static_cast<std::size_t>(work.content.uncompressed_size);
    work.data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    try {
        const std::unique_ptr<codec::ByteSource> content = work.content.open();
        while (work.size < capacity) {
            const std::size_t got = content->read(work.data.get() + work.size, capacity - work.size);
            if (got == 0)
                break;
            work.size += got;
        }
        // The read that returns 0 runs the end checks; bytes past the stated size are not
        // kept, the size check refuses them.
        std::uint8_t excess[4096];
        while (content->read(excess, sizeof excess) > 0) { }
    } catch (...) {
        work.error = std::current_exception();
    }
}

void write_entry(OutputTree& tree, EntryWork& work)
{
    if (work.directory) {
        tree.make_directory(work.components);
        return;
    }
    OutputFile file = tree.create_file(work.components);
    if (work.size > 0)
        file.write(work.data.get(), work.size);
    if (work.error)
        rethrow_with_codec_errors(work.error);
    file.close();
}

// Each piece is written before the decoder is waited on again: what came before a failed
// check stays on disk.
void stream_entry(OutputTree& tree, const QStringList& components, const ZipContent& content, const StopCheck& stop)
{
    OutputFile file = tree.create_file(components);
    with_codec_errors([&] {
        codec::ReadAhead ahead(content.open(), kCopyChunk, kStreamPieces);
        for (;;) {
            std::unique_ptr<codec::ReadAhead::Piece> piece = ahead.take();
            if (piece->size == 0)
                break;
            check_stop(stop);
            file.write(piece->buffer.data(), piece->size);
            ahead.give_back(std::move(piece));
        }
    });
    file.close();
}

}  // namespace

bool _zip_member_is_symlink(std::uint32_t external_attributes)
{
    const std::uint32_t mode = external_attributes >> 16;
    return (mode & 0170000u) == 0120000u;
}

void _extract_zip_family(const QString& archive_path, const QString& output_directory,
                         const ProgressCallback& report_progress, const StopCheck& stop)
{
    const QString base = normalize_path(output_directory);
    ZipReader reader(archive_path);
    const std::uint64_t total = std::max<std::uint64_t>(1, reader.entry_count());
    OutputTree tree(base, archive_path);
    DestinationRule rule(tree);
    std::uint64_t done = 0;
    const auto entry_written = [&] {
        ++done;
        report(report_progress, progress_percent(static_cast<std::size_t>(done), static_cast<std::size_t>(total)));
    };
    // Entries are checked here in directory order, then decoded on the workers and written
    // here in the same order. A check that fails first lets the entries before it reach
    // the disk, so the job ends with the same files as one that did each entry in turn.
    codec::OrderedJobs<EntryBatch> jobs(0, [&](EntryBatch batch) {
        for (EntryWork& work : batch) {
            write_entry(tree, work);
            entry_written();
        }
    });
    EntryBatch batch;
    std::uint64_t batch_bytes = 0;
    const auto send_batch = [&] {
        if (batch.empty())
            return;
        jobs.run(
            [shared = std::make_shared<EntryBatch>(std::move(batch))] {
                for (EntryWork& work : *shared)
                    decode_whole(work);
                return std::move(*shared);
            },
            false);
        batch.clear();
        batch_bytes = 0;
    };
    const auto add_to_batch = [&](EntryWork work) {
        batch_bytes += work.content.uncompressed_size;
        batch.push_back(std::move(work));
        if (batch_bytes >= kBatchBytes || batch.size() >= kBatchEntries)
            send_batch();
    };
    const auto write_pending = [&] {
        send_batch();
        jobs.drain();
    };
    const auto check = [&](auto&& step) {
        try {
            return step();
        } catch (...) {
            write_pending();
            throw;
        }
    };
    Cp437Decoder cp437;
    ZipEntryInfo entry;
    while (check([&] {
        check_stop(stop);
        return reader.next(entry);
    })) {
        const QString name = entry_name(entry, cp437);
        EntryWork work;
        work.components = check([&] {
            // Whatever host system the entry names, its mode bits may mark a link.
            if (_zip_member_is_symlink(entry.external_attributes))
                throw InvalidInputError(
                    QStringLiteral("보안을 위해 심볼릭 링크가 포함된 압축 파일은 해제하지 않습니다.\n항목: ") + name);
            return rule.check(name);
        });
        if (name.endsWith(QLatin1Char('/'))) {
            work.directory = true;
            add_to_batch(std::move(work));
            continue;
        }
        try {
            if (cannot_decode(entry))
                refuse_undecodable_entry();
            work.content = reader.content(entry);
        } catch (...) {
            // The parents of a refused entry were made before it was refused.
            write_pending();
            tree.make_parents(work.components);
            throw;
        }
        if (entry.uncompressed_size <= kWholeEntryLimit) {
            add_to_batch(std::move(work));
            continue;
        }
        write_pending();
        stream_entry(tree, work.components, work.content, stop);
        entry_written();
    }
    write_pending();
}

}  // namespace zip_service
