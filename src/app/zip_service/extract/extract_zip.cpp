#include "extract/extract_internal.h"

#include "extract/check_tree.h"
#include "extract/destination_rule.h"
#include "extract/output_tree.h"
#include "extract/zip_reader.h"
#include "common/byte_meter.h"
#include "common/codec_errors.h"
#include "common/system_error.h"
#include "common/cp437.h"
#include "zip_service/codec/decoder.h"
#include "zip_service/codec/read_ahead.h"
#include "zip_service/codec/work_pool.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace zip_service {

namespace {

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagPatchedData = 0x0020;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::size_t kCopyChunk = 1 << 20;
// Entries up to this size are decoded whole on the workers, several at once; larger ones
// are decoded on a thread of their own while they are written, in pieces.
constexpr std::uint64_t kWholeEntryLimit = 1 << 20;
constexpr std::size_t kStreamPieces = 3;
constexpr std::uint64_t kBatchBytes = 1 << 20;
constexpr std::size_t kBatchEntries = 64;
// Entries are decoded on at most this many workers, whatever the number of cores: each holds
// its batches and its allocator keeps what they took.
constexpr unsigned kMostWorkers = 6;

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

// What one entry leaves on disk, ready on a worker and written in directory order.
struct EntryWork {
    QString name;  // as messages show it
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

// Reads one ZIP archive's entries in directory order and hands them to an output: the tree that
// writes them, or the one that only checks them. Entries are checked here in directory order, decoded
// on the workers and written here in the same order; a check that fails first lets the
// entries before it reach the disk, so the job ends with the same files as one that did each
// entry in turn. The members stand in the order of their lifetimes: the jobs, last, end
// first, while the reader whose descriptor they read still lives.
class ZipExtraction {
public:
    ZipExtraction(const QString& archive_path, ExtractOutput& output, const ProgressCallback& progress,
                  const StopCheck& stop, const ByteProgressCallback& report_bytes)
        : reader_(archive_path),
          output_(output),
          rule_(output.disk()),
          progress_(progress),
          stop_(stop),
          bytes_(report_bytes, [this] { return reader_.content_size(); }),
          total_(std::max<std::uint64_t>(1, reader_.entry_count())),
          jobs_(codec::resolve_threads(0, kMostWorkers), [this](EntryBatch batch) {
              for (EntryWork& work : batch)
                  finish_whole(work);
          })
    {
    }

    void run()
    {
        ZipEntryInfo entry;
        while (checked([&] {
            check_stop(stop_);
            return reader_.next(entry);
        }))
            take(entry);
        write_pending();
    }

private:
    void take(const ZipEntryInfo& entry)
    {
        const ArchiveEntry facts = zip_entry_facts(entry, cp437_);
        const QString& name = facts.name;
        EntryWork work;
        work.name = name;
        work.components = checked([&] {
            // Whatever host system the entry names, its mode bits may mark a link.
            if (facts.kind == ArchiveEntry::Kind::Link)
                throw InvalidInputError(
                    QStringLiteral("보안을 위해 심볼릭 링크가 포함된 압축 파일은 해제하지 않습니다.\n항목: ") + name);
            return rule_.check(name);
        });
        if (facts.kind == ArchiveEntry::Kind::Folder) {
            work.directory = true;
            add_to_batch(std::move(work));
            return;
        }
        try {
            if (cannot_decode(entry))
                refuse_undecodable_entry();
            work.content = reader_.content(entry);
        } catch (...) {
            // The parents of a refused entry were made before it was refused.
            write_pending();
            output_.make_parents(work.components);
            throw;
        }
        if (entry.uncompressed_size <= kWholeEntryLimit) {
            add_to_batch(std::move(work));
            return;
        }
        write_pending();
        stream(work);
        entry_done();
    }

    void entry_done()
    {
        ++done_;
        report(progress_, progress_percent(static_cast<std::size_t>(done_), static_cast<std::size_t>(total_)));
    }

    // Runs a check; when it fails, what was decoded before it is written first.
    template <typename Step> std::invoke_result_t<Step> checked(Step&& step)
    {
        try {
            return step();
        } catch (...) {
            write_pending();
            throw;
        }
    }

    void add_to_batch(EntryWork work)
    {
        batch_bytes_ += work.content.uncompressed_size;
        batch_.push_back(std::move(work));
        if (batch_bytes_ >= kBatchBytes || batch_.size() >= kBatchEntries)
            send_batch();
    }

    // Small entries travel in batches, so a worker's wake-up and its result's hand-over are
    // shared by many.
    void send_batch()
    {
        if (batch_.empty())
            return;
        jobs_.run(
            [shared = std::make_shared<EntryBatch>(std::move(batch_))] {
                for (EntryWork& work : *shared)
                    decode_whole(work);
                return std::move(*shared);
            },
            codec::JobTurn::MoreFollow);
        batch_.clear();
        batch_bytes_ = 0;
    }

    void write_pending()
    {
        send_batch();
        jobs_.drain();
    }

    void finish_whole(EntryWork& work)
    {
        if (work.directory) {
            output_.make_directory(work.components);
        } else {
            const std::unique_ptr<EntryFile> file = output_.open_file(work.components);
            if (work.size > 0)
                file->write(work.data.get(), work.size);
            if (work.error)
                rethrow_with_codec_errors(work.error, work.name);
            file->close();
        }
        if (!work.directory)
            bytes_.add(work.content.uncompressed_size);
        entry_done();
    }

    // Each piece is written before the decoder is waited on again: what came before a
    // failed check stays on disk.
    void stream(const EntryWork& work)
    {
        const std::unique_ptr<EntryFile> file = output_.open_file(work.components);
        with_codec_errors(
            [&] {
                codec::ReadAhead ahead(work.content.open(), kCopyChunk, kStreamPieces);
                for (;;) {
                    std::unique_ptr<codec::ReadAhead::Piece> piece = ahead.take();
                    if (piece->size == 0)
                        break;
                    check_stop(stop_);
                    file->write(piece->buffer.data(), piece->size);
                    bytes_.add(piece->size);
                    ahead.give_back(std::move(piece));
                }
            },
            work.name);
        file->close();
    }

    ZipReader reader_;
    ExtractOutput& output_;
    DestinationRule rule_;
    const ProgressCallback& progress_;
    const StopCheck& stop_;
    ByteMeter bytes_;
    const std::uint64_t total_;
    std::uint64_t done_ = 0;
    Cp437Decoder cp437_;
    EntryBatch batch_;
    std::uint64_t batch_bytes_ = 0;
    codec::OrderedJobs<EntryBatch> jobs_;
};

// The entries' components as take() finds them, for a check to confirm a refusal.
EntryWalk zip_entries(const QString& archive_path)
{
    return [archive_path](const EntryVisitor& visit) {
        ZipReader reader(archive_path);
        Cp437Decoder cp437;
        DestinationRule rule(nullptr);
        ZipEntryInfo entry;
        while (reader.next(entry)) {
            const ArchiveEntry facts = zip_entry_facts(entry, cp437);
            if (!visit(rule.check(facts.name), facts.kind == ArchiveEntry::Kind::Folder))
                return;
        }
    };
}

}  // namespace

void _list_zip_family(const QString& archive_path, codec::Compression /* none around a ZIP archive */,
                      const std::function<void(const ArchiveEntry&)>& each)
{
    ZipReader reader(archive_path);
    Cp437Decoder cp437;
    ZipEntryInfo info;
    while (reader.next(info))
        each(zip_entry_listed(info, cp437));
}

void _extract_zip_family(const QString& archive_path, const QString& output_directory,
                         codec::Compression /* none around a ZIP archive */, const ProgressCallback& report_progress,
                         const StopCheck& stop, ExtractMode mode, const ByteProgressCallback& report_bytes)
{
    const QString folder = normalize_path(output_directory);
    std::optional<OutputTree> tree;
    std::optional<CheckTree> check;
    ExtractOutput& output = mode == ExtractMode::Write ? static_cast<ExtractOutput&>(tree.emplace(folder, archive_path))
                                                       : check.emplace(folder, archive_path, zip_entries(archive_path));
    ZipExtraction(archive_path, output, report_progress, stop, report_bytes).run();
}

}  // namespace zip_service
