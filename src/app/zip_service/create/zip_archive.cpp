#include "create/zip_archive.h"

#include "common/minizip_file.h"

#include "common/descriptor.h"
#include "common/system_error.h"
#include "zip_service/errors.h"

#include <QByteArray>
#include <QDir>

#include <algorithm>

#include <cerrno>
#include <cstdint>

namespace zip_service {

namespace {

constexpr std::uint64_t kClassicCountLimit = 0xFFFF;
constexpr std::uint64_t kClassicOffsetLimit = 0xFFFFFFFF;
constexpr std::uint64_t kEndRecordSize = 22;  // the archive has no comment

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
    zlib_filefunc64_def functions = minizip_functions(output_);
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
    if (output_.failed_errno != 0)
        throw_file_system_error(output_.failed_errno, part_);
    throw ArchiveLibraryError(QStringLiteral("ZIP 파일을 쓰는 중 오류가 발생했습니다 (minizip %1):\n").arg(result) +
                              QDir::toNativeSeparators(part_));
}

void ZipArchive::close()
{
    const std::uint64_t directory_offset = file_position(output_.file);
    const int result = zipClose(handle_, nullptr);
    handle_ = nullptr;
    check(result);
    // minizip writes the ZIP64 end records only when the directory starts past 4 GiB; with
    // 65,535 entries or more the classic record's counts say "see ZIP64", so readers that
    // do not scan (7-Zip, Info-ZIP, Windows) need those records too.
    if (entries_ >= kClassicCountLimit && directory_offset < kClassicOffsetLimit)
        write_zip64_end_records(directory_offset, file_position(output_.file) - kEndRecordSize);
    FILE* file = output_.file;
    output_.file = nullptr;
    if (std::fflush(file) != 0 || output_.failed_errno != 0) {
        const int error = output_.failed_errno ? output_.failed_errno : errno;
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
    put(tail, ZIP_VERSION_MADE_BY, 2);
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
    if (!seek_to(output_.file, end_offset) ||
        std::fwrite(tail.constData(), 1, static_cast<std::size_t>(tail.size()), output_.file) !=
            static_cast<std::size_t>(tail.size()))
        throw_file_system_error(errno ? errno : EIO, part_);
}

}  // namespace zip_service
