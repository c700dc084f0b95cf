#include "create/create_internal.h"
#include "zip_service/errors.h"
#include "common/system_error.h"
#include "create/source_file.h"

#include <QDir>

#include <minizip/zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zip_service {

namespace {

constexpr std::size_t kReadBufferSize = 512 * 1024;
constexpr int kZipLevel = 6;
constexpr double kZip64Threshold = 2147483647.0;
constexpr uLong kUtf8NameFlag = 0x800;
constexpr uLong kDirectoryAttributes = (0040775u << 16) | 0x10u;
#ifdef _WIN32
constexpr uLong kVersionMadeBy = (0u << 8) | 45u;
#else
constexpr uLong kVersionMadeBy = (3u << 8) | 45u;
#endif

// minizip writes through these callbacks so that the part file is the one we created
// (never through a link) and a failing write keeps its errno for the message.
struct ZipOutput {
    FILE* file = nullptr;
    int write_errno = 0;
};

voidpf ZCALLBACK output_open(voidpf opaque, const void*, int)
{
    return static_cast<ZipOutput*>(opaque)->file;
}

uLong ZCALLBACK output_read(voidpf, voidpf, void*, uLong)
{
    return 0;
}

uLong ZCALLBACK output_write(voidpf opaque, voidpf stream, const void* buffer, uLong size)
{
    const std::size_t written = std::fwrite(buffer, 1, size, static_cast<FILE*>(stream));
    if (written != size)
        static_cast<ZipOutput*>(opaque)->write_errno = errno ? errno : EIO;
    return static_cast<uLong>(written);
}

ZPOS64_T ZCALLBACK output_tell(voidpf, voidpf stream)
{
#ifdef _WIN32
    return static_cast<ZPOS64_T>(::_ftelli64(static_cast<FILE*>(stream)));
#else
    return static_cast<ZPOS64_T>(::ftello(static_cast<FILE*>(stream)));
#endif
}

long ZCALLBACK output_seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin)
{
    const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR
        : origin == ZLIB_FILEFUNC_SEEK_END              ? SEEK_END
                                                        : SEEK_SET;
#ifdef _WIN32
    const int result = ::_fseeki64(static_cast<FILE*>(stream), static_cast<__int64>(offset), whence);
#else
    const int result = ::fseeko(static_cast<FILE*>(stream), static_cast<off_t>(offset), whence);
#endif
    if (result != 0)
        static_cast<ZipOutput*>(opaque)->write_errno = errno ? errno : EIO;
    return result;
}

// The stream is closed by ZipArchive, which must see the result of the final flush.
int ZCALLBACK output_close(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK output_error(voidpf opaque, voidpf stream)
{
    return static_cast<ZipOutput*>(opaque)->write_errno != 0 || std::ferror(static_cast<FILE*>(stream));
}

// One open ZIP archive in the part file; closed (and its memory freed) on every path.
class ZipArchive {
public:
    explicit ZipArchive(const QString& part) : part_(part)
    {
        const int fd = _create_part_file(part);
#ifdef _WIN32
        output_.file = ::_fdopen(fd, "wb");
#else
        output_.file = ::fdopen(fd, "wb");
#endif
        if (!output_.file) {
            const int error = errno;
#ifdef _WIN32
            ::_close(fd);
#else
            ::close(fd);
#endif
            throw_file_system_error(error, part);
        }
        std::setvbuf(output_.file, nullptr, _IOFBF, 1 << 20);
        zlib_filefunc64_def functions {};
        functions.zopen64_file = output_open;
        functions.zread_file = output_read;
        functions.zwrite_file = output_write;
        functions.ztell64_file = output_tell;
        functions.zseek64_file = output_seek;
        functions.zclose_file = output_close;
        functions.zerror_file = output_error;
        functions.opaque = &output_;
        handle_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
        if (!handle_) {
            std::fclose(output_.file);
            throw ArchiveLibraryError(QStringLiteral("ZIP 파일을 만들 수 없습니다:\n") +
                                      QDir::toNativeSeparators(part));
        }
    }

    ~ZipArchive()
    {
        if (handle_)
            zipClose(handle_, nullptr);
        if (output_.file)
            std::fclose(output_.file);
    }

    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    zipFile handle() const
    {
        return handle_;
    }

    // Raises the error behind a failed minizip call.
    void check(int result)
    {
        if (result == ZIP_OK)
            return;
        if (output_.write_errno != 0)
            throw_file_system_error(output_.write_errno, part_);
        throw ArchiveLibraryError(QStringLiteral("ZIP 파일을 쓰는 중 오류가 발생했습니다 (minizip %1):\n").arg(result) +
                                  QDir::toNativeSeparators(part_));
    }

    void close()
    {
        const int result = zipClose(handle_, nullptr);
        handle_ = nullptr;
        check(result);
        FILE* file = output_.file;
        output_.file = nullptr;
        if (std::fclose(file) != 0)
            throw_file_system_error(errno, part_);
    }

private:
    QString part_;
    ZipOutput output_;
    zipFile handle_ = nullptr;
};

// MS-DOS date and time in local time; only the years 1980 to 2107 fit the date field.
uLong dos_date_time(std::int64_t seconds, const QString& path)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local {};
#ifdef _WIN32
    const bool converted = localtime_s(&local, &time) == 0;
#else
    const bool converted = localtime_r(&time, &local) != nullptr;
#endif
    const int year = local.tm_year + 1900;
    if (!converted || year < 1980 || year > 2107)
        throw InvalidInputError(
            QStringLiteral("ZIP 형식에는 1980년부터 2107년까지의 수정 시각만 저장할 수 있습니다:\n") +
            QDir::toNativeSeparators(path));
    const uLong second = static_cast<uLong>(local.tm_sec > 59 ? 59 : local.tm_sec);
    return (static_cast<uLong>(year - 1980) << 25) | (static_cast<uLong>(local.tm_mon + 1) << 21) |
        (static_cast<uLong>(local.tm_mday) << 16) | (static_cast<uLong>(local.tm_hour) << 11) |
        (static_cast<uLong>(local.tm_min) << 5) | (second >> 1);
}

bool is_ascii(const QByteArray& bytes)
{
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

void open_entry(ZipArchive& archive, const QString& name, const zip_fileinfo& info, bool zip64)
{
    const QByteArray encoded = name.toUtf8();
    archive.check(zipOpenNewFileInZip4_64(archive.handle(), encoded.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, kZipLevel, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                          nullptr, 0, kVersionMadeBy, is_ascii(encoded) ? 0 : kUtf8NameFlag,
                                          zip64 ? 1 : 0));
}

void write_directory(ZipArchive& archive, const QString& name)
{
    zip_fileinfo info {};
    info.dosDate = dos_date_time(std::time(nullptr), name);
    info.external_fa = kDirectoryAttributes;
    open_entry(archive, name, info, false);
    archive.check(zipCloseFileInZip(archive.handle()));
}

void write_file(ZipArchive& archive, const SourceEntry& entry, std::vector<char>& buffer)
{
    SourceFile file(entry.path);
    const FileStatus& status = file.status();
    zip_fileinfo info {};
    info.dosDate = dos_date_time(status.mtime, entry.path);
    info.external_fa = static_cast<uLong>(status.mode & 0xFFFFu) << 16;
    open_entry(archive, entry.entry_name, info, static_cast<double>(status.size) * 1.05 > kZip64Threshold);
    for (;;) {
        const std::size_t count = file.read(buffer.data(), buffer.size());
        if (count == 0)
            break;
        archive.check(zipWriteInFileInZip(archive.handle(), buffer.data(), static_cast<unsigned>(count)));
    }
    archive.check(zipCloseFileInZip(archive.handle()));
}

}  // namespace

void create_zip(const QStringList& source_paths, const QString& output_path, const ProgressCallback& report_progress)
{
    const PreparedJob job =
        _prepare_job(source_paths, output_path, QStringLiteral("압축 대상 파일과 저장할 ZIP 파일이 같습니다."));
    const ZipEntries entries = _collect_zip_entries(job.sources, job.excluded);
    const std::size_t total = static_cast<std::size_t>(entries.directories.size()) + entries.files.size();

    _write_through_part_file(job.part, job.output, [&] {
        ZipArchive archive(job.part);
        std::size_t done = 0;
        for (const QString& directory : entries.directories) {
            write_directory(archive, directory);
            report(report_progress, progress_percent(++done, total));
        }
        std::vector<char> buffer(kReadBufferSize);
        for (const SourceEntry& file : entries.files) {
            write_file(archive, file, buffer);
            report(report_progress, progress_percent(++done, total));
        }
        archive.close();
    });
    report(report_progress, 100);
}

}  // namespace zip_service
