/*
 * Turns the collected source entries into a tar stream that is compressed into a part file.
 * _create_tar_archive settles the format and the sources, hands each entry to TarWriter::add in
 * collection order and calls close after the last one. add picks the entry's type, writes its
 * headers and then its data, and remembers files with several links for the entries after it.
 * Headers, data and padding pass through the same private write, whose running total close needs
 * for the final fill.
 */
#include "common/tar_layout.h"
#include "common/byte_meter.h"
#include "create/create_internal.h"
#include "zip_service/errors.h"
#include "zip_service/formats.h"
#include "create/pax_header.h"
#include "create/source_file.h"
#include "create/source_tree.h"
#include "create/tar_stream.h"

#include <QByteArray>
#include <QDir>
#include <QHash>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace zip_service {

namespace {

constexpr std::size_t kReadBufferSize = 512 * 1024;
constexpr std::uint64_t kTarRecordSize = 10240;

// User and group names, looked up once per id and job.
class OwnerNames {
public:
    QByteArray user(std::int64_t uid) { return lookup(users_, uid, true); }
    QByteArray group(std::int64_t gid) { return lookup(groups_, gid, false); }

private:
    // The flag has to match the cache passed in: user and group ids are separate number ranges,
    // and the same number can stand for two different names.
    static QByteArray lookup(QHash<std::int64_t, QByteArray>& cache, std::int64_t id, bool user)
    {
        const auto found = cache.constFind(id);
        // The test is on the key, so an empty name that was cached counts as found too.
        if (found != cache.constEnd())
            return *found;
        const QByteArray name = user ? user_name(id) : group_name(id);
        cache.insert(id, name);
        return name;
    }

    QHash<std::int64_t, QByteArray> users_;
    QHash<std::int64_t, QByteArray> groups_;
};

// Writes the entries' headers and data through the compressing stream, and ends the
// archive with two zero blocks, filled up to a whole record.
class TarWriter {
public:
    TarWriter(int fd, const QString& part, codec::Compression compression, const SourceList& entries, StopCheck stop,
              ByteMeter& bytes)
        : stream_(fd, compression, part),
          entries_(entries),
          opener_(entries),
          buffer_(kReadBufferSize),
          stop_(std::move(stop)),
          bytes_(bytes)
    {
    }

    void add(std::size_t i)
    {
        // A file found by the collection is opened straight away: the open refuses anything
        // that took its place, and its status comes with the descriptor.
        std::unique_ptr<SourceFile> file;
        FileStatus found;
        if (!entries_.is_directory(i)) {
            file = opener_.open(i);
        } else {
            // What was collected as a folder may have been replaced since. A regular file in its
            // place is stored as a file, and anything that is neither ends the job.
            found = opener_.status(i);
            if (found.is_regular)
                file = opener_.open(i);
            else if (!found.is_directory)
                throw_file_changed(entries_.shown_path(i));
        }
        const FileStatus& status = file ? file->status() : found;

        TarHeaderFields fields;
        fields.name = entries_.name(i).toByteArray();
        fields.name_is_utf8 = is_utf8(fields.name);
        fields.type = file ? TarEntryType::Regular : TarEntryType::Directory;
        if (!file)
            fields.name += '/';
        // Keeps the permission, setuid, setgid and sticky bits; the file type bits are dropped
        // because fields.type carries the type.
        fields.mode = status.mode & 07777;
        fields.uid = status.uid;
        fields.gid = status.gid;
        fields.uname = owners_.user(status.uid);
        fields.gname = owners_.group(status.gid);
        fields.size = file ? status.size : 0;
        fields.mtime = status.mtime;
        fields.mtime_nsec = status.mtime_nsec;

        // A second name of an already stored file becomes a hard-link entry without data.
        if (file && status.links > 1) {
            // An inode number is unique only within its device, so both make up the key.
            const auto identity = std::make_pair(status.device, status.inode);
            const auto first = stored_.constFind(identity);
            if (first != stored_.constEnd()) {
                fields.type = TarEntryType::HardLink;
                fields.link_name = *first;
                fields.link_is_utf8 = is_utf8(fields.link_name);
                // No data follows a hard-link entry, so a size here would make a reader take the
                // next header for content.
                fields.size = 0;
            } else {
                // The first name is stored with its data, so a link's target stands earlier in the
                // archive than the link.
                stored_.insert(identity, fields.name);
            }
        }
        // The type decides about the data, not the open file: a hard link has a file too.
        write(tar_entry_headers(fields));
        if (fields.type == TarEntryType::Regular)
            copy_content(*file, status.size);
    }

    void close()
    {
        // Two zero blocks end the archive; more fill the last record.
        write_zeros(2 * TAR_BLOCK_SIZE);
        // If written_ is 11264 after the two blocks, 10240 - 1024 = 9216 more zeros bring it to
        // 20480. The outer remainder turns a full 10240 into 0 when the record is already
        // complete.
        write_zeros(static_cast<std::size_t>((kTarRecordSize - written_ % kTarRecordSize) % kTarRecordSize));
        stream_.finish();
    }

private:
    void write(const QByteArray& bytes) { write(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

    void write(const char* data, std::size_t size)
    {
        stream_.write(data, size);
        // Counts tar bytes before compression, which is what the record fill is measured in.
        written_ += size;
    }

    void copy_content(SourceFile& file, std::int64_t size)
    {
        // Exactly the size in the header: a file that shrank meanwhile fails the job
        // rather than being padded with zeros.
        file.read_all(
            buffer_,
            [this](const char* data, std::size_t count) {
                write(data, count);
                bytes_.add(count);
            },
            stop_);
        // The next header must start on a block boundary: 1300 bytes of data leave 276 in the last
        // 512-byte block and get 236 zeros, while 1024 bytes get none.
        write_zeros(static_cast<std::size_t>((TAR_BLOCK_SIZE - size % TAR_BLOCK_SIZE) % TAR_BLOCK_SIZE));
    }

    void write_zeros(std::size_t count)
    {
        static constexpr char kZeros[TAR_BLOCK_SIZE] {};
        for (; count > 0; count -= std::min<std::size_t>(count, TAR_BLOCK_SIZE))
            write(kZeros, std::min<std::size_t>(count, TAR_BLOCK_SIZE));
    }

    // Declared first because it owns the descriptor: if making a later member throws, its
    // destructor still closes it.
    TarOutputStream stream_;
    const SourceList& entries_;
    SourceOpener opener_;
    OwnerNames owners_;
    QHash<std::pair<std::uint64_t, std::uint64_t>, QByteArray> stored_;
    std::vector<char> buffer_;
    std::uint64_t written_ = 0;
    StopCheck stop_;
    ByteMeter& bytes_;
};

}  // namespace

void _create_tar_archive(const QStringList& source_paths, const QString& output_path, const QString& archive_format,
                         const ProgressCallback& report_progress, const StopCheck& stop,
                         const ByteProgressCallback& report_bytes)
{
    const std::optional<codec::Compression> compression = tar_write_mode(normalize_format_key(archive_format));
    if (!compression)
        throw InvalidInputError(QStringLiteral("지원하지 않는 TAR 생성 형식입니다:\n") + archive_format);
    const PreparedJob job =
        _prepare_job(source_paths, output_path, QStringLiteral("압축 대상과 저장할 압축 파일이 같습니다."));
    const SourceList entries = _collect_tar_entries(job.sources, job.excluded);
    if (entries.empty())
        throw InvalidInputError(QStringLiteral("압축할 수 있는 파일이나 폴더가 없습니다."));

    ByteMeter bytes(report_bytes, [&] { return _content_size(entries); });
    // The writer lives inside the callback, so the descriptor is closed before control returns to
    // _write_through_part_file, also when an entry throws.
    _write_through_part_file(job.part, job.output, [&](int fd) {
        TarWriter writer(fd, job.part, *compression, entries, stop, bytes);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            check_stop(stop);
            writer.add(i);
            report(report_progress, progress_percent(i + 1, entries.size()));
        }
        writer.close();
    });
    report(report_progress, 100);
}

}  // namespace zip_service
