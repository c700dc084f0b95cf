#include "create/create_internal.h"
#include "zip_service/errors.h"
#include "zip_service/formats.h"
#include "create/source_file.h"
#include "create/tar_stream.h"

#include <QByteArray>
#include <QDir>
#include <QHash>

#include <archive.h>
#include <archive_entry.h>

#include <charconv>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace zip_service {

namespace {

constexpr std::size_t kReadBufferSize = 512 * 1024;
constexpr int kTarBlockSize = 10240;

// User and group names, looked up once per id and job.
class OwnerNames {
public:
    QByteArray user(std::int64_t uid) { return lookup(users_, uid, true); }
    QByteArray group(std::int64_t gid) { return lookup(groups_, gid, false); }

private:
    static QByteArray lookup(QHash<std::int64_t, QByteArray>& cache, std::int64_t id, bool user)
    {
        const auto found = cache.constFind(id);
        if (found != cache.constEnd())
            return *found;
        QByteArray name;
#ifndef _WIN32
        std::vector<char> buffer(16384);
        if (user) {
            struct passwd entry { };
            struct passwd* result = nullptr;
            if (getpwuid_r(static_cast<uid_t>(id), &entry, buffer.data(), buffer.size(), &result) == 0 && result)
                name = QByteArray(result->pw_name);
        } else {
            struct group entry { };
            struct group* result = nullptr;
            if (getgrgid_r(static_cast<gid_t>(id), &entry, buffer.data(), buffer.size(), &result) == 0 && result)
                name = QByteArray(result->gr_name);
        }
#else
        Q_UNUSED(id);
        Q_UNUSED(user);
#endif
        cache.insert(id, name);
        return name;
    }

    QHash<std::int64_t, QByteArray> users_;
    QHash<std::int64_t, QByteArray> groups_;
};

// The pax mtime record holds the shortest decimal that reads back as the same double
// as the file's time: the nanoseconds are cut to those digits.
long pax_nanoseconds(std::int64_t seconds, long nanoseconds)
{
    if (nanoseconds == 0)
        return 0;
    const double value = static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof(text), value);
    if (error != std::errc())
        return nanoseconds;
    const std::string_view digits(text, static_cast<std::size_t>(end - text));
    const std::size_t dot = digits.find('.');
    if (dot == std::string_view::npos || digits.find('e') != std::string_view::npos)
        return nanoseconds;
    std::int64_t whole = 0;
    if (std::from_chars(digits.data(), digits.data() + dot, whole).ec != std::errc() || whole != seconds)
        return nanoseconds;
    long fraction = 0;
    int places = 0;
    for (std::size_t i = dot + 1; i < digits.size() && places < 9; ++i, ++places)
        fraction = fraction * 10 + (digits[i] - '0');
    for (; places < 9; ++places)
        fraction *= 10;
    return fraction;
}

// Carries an exception raised inside libarchive's write callback back out of C code.
struct WriteContext {
    TarOutputStream* stream = nullptr;
    std::exception_ptr failure;
};

la_ssize_t write_callback(struct archive*, void* client, const void* buffer, size_t length)
{
    auto* context = static_cast<WriteContext*>(client);
    if (context->failure)
        return -1;
    try {
        context->stream->write(static_cast<const char*>(buffer), length);
    } catch (...) {
        context->failure = std::current_exception();
        return -1;
    }
    return static_cast<la_ssize_t>(length);
}

struct ArchiveFree {
    void operator()(struct archive* archive) const { archive_write_free(archive); }
};
struct EntryFree {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};
struct ResolverFree {
    void operator()(archive_entry_linkresolver* resolver) const { archive_entry_linkresolver_free(resolver); }
};

class TarWriter {
public:
    TarWriter(const QString& part, TarCompression compression)
        : part_(part),
          stream_(_create_part_file(part), compression, part),
          archive_(archive_write_new()),
          entry_(archive_entry_new()),
          resolver_(archive_entry_linkresolver_new()),
          buffer_(kReadBufferSize)
    {
        if (!archive_ || !entry_ || !resolver_)
            throw std::bad_alloc();
        context_.stream = &stream_;
        archive_entry_linkresolver_set_strategy(resolver_.get(), ARCHIVE_FORMAT_TAR_PAX_INTERCHANGE);
        check(archive_write_set_format_pax(archive_.get()));
        check(archive_write_set_bytes_per_block(archive_.get(), kTarBlockSize));
        check(archive_write_set_bytes_in_last_block(archive_.get(), kTarBlockSize));
        check(archive_write_open2(archive_.get(), &context_, nullptr, write_callback, nullptr, nullptr));
    }

    void add(const SourceEntry& item)
    {
        const FileStatus found = link_status(item.path);
        std::optional<SourceFile> file;
        if (found.is_regular)
            file.emplace(item.path);
        else if (!found.is_directory)
            throw_file_changed(item.path);
        const FileStatus& status = file ? file->status() : found;

        archive_entry* entry = entry_.get();
        archive_entry_clear(entry);
        const QString name = file ? item.entry_name : item.entry_name + QLatin1Char('/');
        archive_entry_set_pathname_utf8(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, file ? AE_IFREG : AE_IFDIR);
        archive_entry_set_perm(entry, status.mode & 07777);
        archive_entry_set_uid(entry, status.uid);
        archive_entry_set_gid(entry, status.gid);
        const QByteArray user = owners_.user(status.uid);
        if (!user.isEmpty())
            archive_entry_set_uname(entry, user.constData());
        const QByteArray group = owners_.group(status.gid);
        if (!group.isEmpty())
            archive_entry_set_gname(entry, group.constData());
        archive_entry_set_size(entry, file ? status.size : 0);
        archive_entry_set_mtime(entry, static_cast<time_t>(status.mtime),
                                pax_nanoseconds(status.mtime, status.mtime_nsec));
        archive_entry_set_dev(entry, status.device);
        archive_entry_set_ino64(entry, static_cast<la_int64_t>(status.inode));
        archive_entry_set_nlink(entry, status.links);

        // A second name of an already stored file becomes a hard-link entry without data.
        archive_entry* spare = nullptr;
        archive_entry_linkify(resolver_.get(), &entry, &spare);
        const bool hard_link = archive_entry_hardlink(entry) != nullptr;
        check(archive_write_header(archive_.get(), entry));
        if (file && !hard_link)
            copy_content(*file, item.path, status.size);
    }

    void close()
    {
        check(archive_write_close(archive_.get()));
        stream_.finish();
    }

private:
    void copy_content(SourceFile& file, const QString& path, std::int64_t size)
    {
        // Exactly the size in the header: a file that shrank meanwhile fails the job
        // rather than being padded with zeros.
        std::int64_t remaining = size;
        while (remaining > 0) {
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::int64_t>(remaining, static_cast<std::int64_t>(buffer_.size())));
            const std::size_t count = file.read(buffer_.data(), wanted);
            if (count == 0)
                throw_file_changed(path);
            const la_ssize_t written = archive_write_data(archive_.get(), buffer_.data(), count);
            if (written < 0)
                check(static_cast<int>(written));
            remaining -= static_cast<std::int64_t>(count);
        }
    }

    void check(int result)
    {
        if (result == ARCHIVE_OK)
            return;
        if (context_.failure)
            std::rethrow_exception(context_.failure);
        const char* text = archive_error_string(archive_.get());
        throw ArchiveLibraryError(QStringLiteral("TAR 파일을 쓰는 중 오류가 발생했습니다:\n") +
                                  (text ? QString::fromUtf8(text) : QDir::toNativeSeparators(part_)));
    }

    QString part_;
    TarOutputStream stream_;
    WriteContext context_;
    std::unique_ptr<struct archive, ArchiveFree> archive_;
    std::unique_ptr<archive_entry, EntryFree> entry_;
    std::unique_ptr<archive_entry_linkresolver, ResolverFree> resolver_;
    OwnerNames owners_;
    std::vector<char> buffer_;
};

}  // namespace

void _create_tar_archive(const QStringList& source_paths, const QString& output_path, const QString& archive_format,
                         const ProgressCallback& report_progress)
{
    const std::optional<TarCompression> compression = tar_write_mode(normalize_format_key(archive_format));
    if (!compression)
        throw InvalidInputError(QStringLiteral("지원하지 않는 TAR 생성 형식입니다:\n") + archive_format);
    const PreparedJob job =
        _prepare_job(source_paths, output_path, QStringLiteral("압축 대상과 저장할 압축 파일이 같습니다."));
    const std::vector<SourceEntry> entries = _collect_tar_entries(job.sources, job.excluded);
    if (entries.empty())
        throw InvalidInputError(QStringLiteral("압축할 수 있는 파일이나 폴더가 없습니다."));

    _write_through_part_file(job.part, job.output, [&] {
        TarWriter writer(job.part, *compression);
        std::size_t done = 0;
        for (const SourceEntry& entry : entries) {
            writer.add(entry);
            report(report_progress, progress_percent(++done, entries.size()));
        }
        writer.close();
    });
    report(report_progress, 100);
}

}  // namespace zip_service
