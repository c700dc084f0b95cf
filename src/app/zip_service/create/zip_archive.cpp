#include "create/zip_archive.h"

#include "common/descriptor.h"
#include "common/system_error.h"
#include "zip_service/errors.h"

#include <QByteArray>
#include <QDir>

#include <algorithm>

#include <cerrno>
#include <cstdint>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zip_service {

namespace {

constexpr std::uint64_t kClassicCountLimit = 0xFFFF;
constexpr std::uint64_t kClassicOffsetLimit = 0xFFFFFFFF;
constexpr std::uint64_t kEndRecordSize = 22;  // the archive has no comment
constexpr std::uint16_t kZip64VersionMadeBy =
#ifdef _WIN32
    (0u << 8) | 45u;
#else
    (3u << 8) | 45u;
#endif

// minizip writes through these callbacks so that the part file is the one we created
// (never through a link) and a failing write keeps its errno for the message.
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

std::uint64_t position(FILE* file)
{
    return output_tell(nullptr, file);
}

void put(QByteArray& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

ZipArchive::ZipArchive(int fd, const QString& part) : part_(part)
{
#ifdef _WIN32
    output_.file = ::_fdopen(fd, "wb");
#else
    output_.file = ::fdopen(fd, "wb");
#endif
    if (!output_.file) {
        const int error = errno;
        close_descriptor(fd);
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
        throw ArchiveLibraryError(QStringLiteral("ZIP 파일을 만들 수 없습니다:\n") + QDir::toNativeSeparators(part));
    }
}

ZipArchive::~ZipArchive()
{
    if (handle_)
        zipClose(handle_, nullptr);
    if (output_.file)
        std::fclose(output_.file);
}

void ZipArchive::check(int result)
{
    if (result == ZIP_OK)
        return;
    if (output_.write_errno != 0)
        throw_file_system_error(output_.write_errno, part_);
    throw ArchiveLibraryError(QStringLiteral("ZIP 파일을 쓰는 중 오류가 발생했습니다 (minizip %1):\n").arg(result) +
                              QDir::toNativeSeparators(part_));
}

void ZipArchive::close()
{
    const std::uint64_t directory_offset = position(output_.file);
    const int result = zipClose(handle_, nullptr);
    handle_ = nullptr;
    check(result);
    // minizip writes the ZIP64 end records only when the directory starts past 4 GiB; with
    // 65,535 entries or more the classic record's counts say "see ZIP64", so readers that
    // do not scan (7-Zip, Info-ZIP, Windows) need those records too.
    if (entries_ >= kClassicCountLimit && directory_offset < kClassicOffsetLimit)
        write_zip64_end_records(directory_offset, position(output_.file) - kEndRecordSize);
    FILE* file = output_.file;
    output_.file = nullptr;
    if (std::fflush(file) != 0 || output_.write_errno != 0) {
        const int error = output_.write_errno ? output_.write_errno : errno;
        std::fclose(file);
        throw_file_system_error(error, part_);
    }
    if (std::fclose(file) != 0)
        throw_file_system_error(errno, part_);
}

// Replaces the classic end record (the file's last bytes) with the ZIP64 end record, its
// locator and a classic record that points to them.
void ZipArchive::write_zip64_end_records(std::uint64_t directory_offset, std::uint64_t end_offset)
{
    const std::uint64_t directory_size = end_offset - directory_offset;
    QByteArray tail;
    put(tail, 0x06064b50, 4);  // ZIP64 end of central directory record
    put(tail, 44, 8);
    put(tail, kZip64VersionMadeBy, 2);
    put(tail, 45, 2);
    put(tail, 0, 4);
    put(tail, 0, 4);
    put(tail, entries_, 8);
    put(tail, entries_, 8);
    put(tail, directory_size, 8);
    put(tail, directory_offset, 8);
    put(tail, 0x07064b50, 4);  // its locator
    put(tail, 0, 4);
    put(tail, end_offset, 8);
    put(tail, 1, 4);
    put(tail, 0x06054b50, 4);  // the classic record
    put(tail, 0, 2);
    put(tail, 0, 2);
    put(tail, kClassicCountLimit, 2);
    put(tail, kClassicCountLimit, 2);
    put(tail, std::min(directory_size, kClassicOffsetLimit), 4);
    put(tail, std::min(directory_offset, kClassicOffsetLimit), 4);
    put(tail, 0, 2);
    if (output_seek(&output_, output_.file, end_offset, ZLIB_FILEFUNC_SEEK_SET) != 0 ||
        output_write(&output_, output_.file, tail.constData(), static_cast<uLong>(tail.size())) !=
            static_cast<uLong>(tail.size()))
        throw_file_system_error(output_.write_errno ? output_.write_errno : EIO, part_);
}

}  // namespace zip_service
