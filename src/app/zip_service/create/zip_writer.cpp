#include "zip_service/codec/encoder.h"
#include "zip_service/codec/work_pool.h"
#include "common/codec_errors.h"
#include "common/zip_layout.h"
#include "common/byte_meter.h"
#include "create/create_internal.h"
#include "create/source_file.h"
#include "create/source_tree.h"
#include "create/zip_archive.h"
#include "zip_service/errors.h"

#include <QDir>

#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace zip_service {

namespace {

constexpr std::size_t kReadBufferSize = 512 * 1024;
// Files up to this size are read and deflated whole by libdeflate on a worker while others
// are written; larger ones are streamed through the Deflate encoder, whose pieces use every
// core and are joined into the one Deflate stream that a ZIP entry holds.
constexpr std::int64_t kWholeFileLimit = 2 << 20;
// Small files travel to the workers in batches, so a hand-off between threads is paid per
// batch, not per file; each batch holds its files open until a worker reads them.
constexpr std::size_t kBatchFiles = 8;
constexpr std::int64_t kBatchBytes = 256 * 1024;
// Results are written in order, so a 1 MB file at the front holds back those behind it:
// the window lets the other cores go on through a few megabytes meanwhile. At most
// jobs * kBatchFiles files are open at once.
constexpr codec::JobWindow kWindow {32, 8 << 20};
// Small files are deflated on at most this many workers, whatever the number of cores: each
// worker's allocator keeps what its files took, and a worker per core brought a tree of
// 297 MB to 60 MB on eleven cores.
constexpr unsigned kMostWorkers = 6;
constexpr std::uint32_t kDirectoryAttributes = (0040775u << 16) | zip_layout::DOS_FOLDER_ATTRIBUTE;
// A folder's entry is Deflate as every entry is: the empty stream, one last block with the
// fixed codes that holds only its end code.
constexpr std::uint8_t kEmptyDeflate[] = {0x03, 0x00};

// MS-DOS date and time in local time; only the years 1980 to 2107 fit the date field.
std::uint32_t dos_date_time(std::int64_t seconds, const ShownPath& path)
{
    std::tm local {};
    const bool converted = local_time(seconds, local);
    const int year = local.tm_year + 1900;
    if (!converted || year < 1980 || year > 2107)
        throw InvalidInputError(
            QStringLiteral("ZIP 형식에는 1980년부터 2107년까지의 수정 시각만 저장할 수 있습니다:\n") +
            QDir::toNativeSeparators(path()));
    const auto second = static_cast<std::uint32_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    return (static_cast<std::uint32_t>(year - 1980) << 25) | (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
        (static_cast<std::uint32_t>(local.tm_mday) << 16) | (static_cast<std::uint32_t>(local.tm_hour) << 11) |
        (static_cast<std::uint32_t>(local.tm_min) << 5) | (second >> 1);
}

// A name that is not UTF-8 is stored as its own bytes without the UTF-8 flag, as Info-ZIP does.
std::uint16_t name_flags(const QByteArray& name)
{
    return is_ascii(name) || !is_utf8(name) ? 0 : zip_layout::FLAG_UTF8_NAME;
}

void write_directory(ZipArchive& archive, const QByteArray& name)
{
    ZipEntryHeader header;
    header.flags = name_flags(name);
    header.dos_time = dos_date_time(std::time(nullptr), [&name] { return QString::fromUtf8(name); });
    header.external_attributes = kDirectoryAttributes;
    archive.add_entry(name, header, {kEmptyDeflate, sizeof kEmptyDeflate, 0, 0});
}

// Everything but the name's flags, which the name brings where the entry is written.
ZipEntryHeader file_header(const SourceFile& file)
{
    const FileStatus& status = file.status();
    ZipEntryHeader header;
    header.dos_time = dos_date_time(status.mtime, [&file] { return file.shown_path(); });
    header.external_attributes = static_cast<std::uint32_t>(status.mode & 0xFFFFu) << 16;
    return header;
}

// A small file, read and deflated whole on a worker.
struct DeflatedFile {
    ZipEntryHeader header;
    codec::DeflatedBuffer deflated;
};

DeflatedFile deflate_whole_file(SourceFile& file, codec::DeflateCompressors& compressors)
{
    DeflatedFile result;
    result.header = file_header(file);
    std::vector<char> content(static_cast<std::size_t>(file.status().size));
    for (std::size_t filled = 0; filled < content.size();) {
        const std::size_t count = file.read(content.data() + filled, content.size() - filled);
        if (count == 0)
            throw_file_changed(file.shown_path());
        filled += count;
    }
    result.deflated = with_codec_errors([&] {
        return codec::deflate_buffer({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()},
                                     compressors);
    });
    return result;
}

// Small files opened in order, deflated one after another on one worker.
struct SmallFileBatch {
    std::vector<std::unique_ptr<SourceFile>> files;
    std::int64_t bytes = 0;

    void add(std::unique_ptr<SourceFile> file)
    {
        bytes += file->status().size;
        files.push_back(std::move(file));
    }

    std::vector<DeflatedFile> deflate(codec::DeflateCompressors& compressors)
    {
        std::vector<DeflatedFile> deflated;
        deflated.reserve(files.size());
        for (std::unique_ptr<SourceFile>& file : files) {
            deflated.push_back(deflate_whole_file(*file, compressors));
            file.reset();  // closed as soon as it is read
        }
        return deflated;
    }
};

void write_deflated(ZipArchive& archive, const QByteArray& name, const DeflatedFile& file)
{
    const codec::DeflatedBuffer& deflated = file.deflated;
    ZipEntryHeader header = file.header;
    header.flags = name_flags(name);
    archive.add_entry(
        name, header,
        {deflated.data.data(), deflated.data.size(), deflated.summary.uncompressed_size, deflated.summary.crc32});
}

// The encoder's output goes into the open entry as raw data.
class EntrySink : public codec::ByteSink {
public:
    explicit EntrySink(ZipArchive& archive) : archive_(archive) { }
    void write(const std::uint8_t* data, std::size_t size) override { archive_.write(data, size); }

private:
    ZipArchive& archive_;
};

void stream_large_file(ZipArchive& archive, const QByteArray& name, SourceFile& file, std::vector<char>& buffer,
                       const StopCheck& stop, ByteMeter& bytes)
{
    const FileStatus& status = file.status();
    ZipEntryHeader header = file_header(file);
    header.flags = name_flags(name);
    archive.open_entry(name, header, static_cast<double>(status.size) * 1.05 > static_cast<double>(ZIP64_THRESHOLD));
    EntrySink sink(archive);
    const codec::EncodedSummary summary = with_codec_errors([&] {
        const std::unique_ptr<codec::Encoder> encoder = codec::make_deflate_encoder(sink, {ZIP_LEVEL, 0});
        file.read_all(
            buffer,
            [&](const char* data, std::size_t count) {
                encoder->write(reinterpret_cast<const std::uint8_t*>(data), count);
                bytes.add(count);
            },
            stop);
        return encoder->finish();
    });
    archive.close_entry(summary.uncompressed_size, summary.crc32);
}

// One ZIP job's writing: directories first, then the files in collection order. Small files
// are deflated in batches on every core and written in order as their results come; a large
// file waits for those before it and then uses every core itself. Files are opened here, in
// order; the workers only read and deflate them. The members are declared in the order
// they are made and die in reverse: the jobs use the compressors and their results go into the
// archive, so the jobs come after both and end before them.
class ZipWriting {
public:
    ZipWriting(int fd, const QString& part, const ZipEntries& entries, const ProgressCallback& progress,
               const StopCheck& stop, ByteMeter& bytes)
        : entries_(entries),
          progress_(progress),
          stop_(stop),
          bytes_(bytes),
          total_(static_cast<std::size_t>(entries.directories.size()) + entries.files.size()),
          archive_(fd, part),
          opener_(entries.files),
          compressors_(ZIP_LEVEL),
          small_files_(
              codec::resolve_threads(0, kMostWorkers),
              [this](std::vector<DeflatedFile> batch) {
                  for (const DeflatedFile& deflated : batch) {
                      write_deflated(archive_, entries_.files.name(next_file_++).toByteArray(), deflated);
                      bytes_.add(deflated.deflated.summary.uncompressed_size);
                      written();
                  }
              },
              kWindow),
          buffer_(kReadBufferSize)
    {
    }

    void run()
    {
        for (const QByteArray& directory : entries_.directories) {
            write_directory(archive_, directory);
            written();
        }
        const SourceList& files = entries_.files;
        for (std::size_t i = 0; i < files.size(); ++i) {
            check_stop(stop_);
            std::unique_ptr<SourceFile> file = opener_.open(i);
            const std::int64_t size = file->status().size;
            if (size <= kWholeFileLimit) {
                if (batch_.bytes + size > kBatchBytes)
                    send_batch();
                batch_.add(std::move(file));
                if (batch_.files.size() == kBatchFiles)
                    send_batch();
                continue;
            }
            send_batch();
            small_files_.drain();
            stream_large_file(archive_, files.name(i).toByteArray(), *file, buffer_, stop_, bytes_);
            ++next_file_;
            written();
        }
        send_batch();
        small_files_.drain();
        archive_.close();
    }

private:
    void send_batch()
    {
        if (batch_.files.empty())
            return;
        const auto bytes = static_cast<std::size_t>(batch_.bytes);
        small_files_.run([shared = std::make_shared<SmallFileBatch>(std::move(batch_)),
                          compressors = &compressors_] { return shared->deflate(*compressors); },
                         codec::JobTurn::MoreFollow, bytes);
        batch_ = {};
    }

    // One more entry is in the archive.
    void written() { report(progress_, progress_percent(++done_, total_)); }

    const ZipEntries& entries_;
    const ProgressCallback& progress_;
    const StopCheck& stop_;
    ByteMeter& bytes_;
    const std::size_t total_;
    std::size_t done_ = 0;
    // The next file whose entry is written: results come back in collection order.
    std::size_t next_file_ = 0;
    ZipArchive archive_;
    SourceOpener opener_;
    codec::DeflateCompressors compressors_;
    codec::OrderedJobs<std::vector<DeflatedFile>> small_files_;
    SmallFileBatch batch_;
    std::vector<char> buffer_;
};

}  // namespace

void create_zip(const QStringList& source_paths, const QString& output_path, const ProgressCallback& report_progress,
                const StopCheck& stop, const ByteProgressCallback& report_bytes)
{
    const PreparedJob job =
        _prepare_job(source_paths, output_path, QStringLiteral("압축 대상 파일과 저장할 ZIP 파일이 같습니다."));
    const ZipEntries entries = _collect_zip_entries(job.sources, job.excluded);
    ByteMeter bytes(report_bytes, [&] { return _content_size(entries.files); });
    _write_through_part_file(job.part, job.output,
                             [&](int fd) { ZipWriting(fd, job.part, entries, report_progress, stop, bytes).run(); });
    report(report_progress, 100);
}

}  // namespace zip_service
