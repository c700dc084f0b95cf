/*
 * Lets minizip write the local headers and data of a ZIP file, while keeping its own record of
 * each entry. Entries go strictly one after another: open_entry(), any number of write() calls,
 * then the matching close, which completes the last record. close() ends minizip's work, builds a
 * central directory from the records, writes it over minizip's and cuts the file behind it. The
 * records rely on file positions, so nothing else may write to the stream in between. A failed or
 * abandoned archive is released by the destructor.
 */
#include "create/zip_archive.h"

#include "common/descriptor.h"
#include "common/minizip_file.h"
#include "common/system_error.h"
#include "common/zip_layout.h"
#include "zip_service/codec/little_endian.h"
#include "zip_service/errors.h"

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

constexpr std::uint64_t kFullCount = zip_layout::FULL_16;

// Appends the low bytes of value in little-endian order; bytes may be at most 8, the size of the
// local array.
void put(QByteArray& out, std::uint64_t value, int bytes)
{
    unsigned char field[8];
    store_le(field, value, bytes);
    out.append(reinterpret_cast<const char*>(field), bytes);
}

// The classic field's value: the value itself, or "see the ZIP64 field".
std::uint64_t classic(std::uint64_t value, bool zip64)
{
    return zip64 ? zip_layout::FULL_32 : value;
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
        // Saved first, since closing the descriptor may change errno. A failed fdopen() leaves the
        // descriptor open, so it must be closed here.
        const int error = errno;
        close_descriptor(fd);
        throw_file_system_error(error, part);
    }
    // The buffer size can only be set before anything else is done with the stream.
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
    // Has to come before fclose(), because minizip still writes its directory through this stream.
    if (handle_)
        zipClose(handle_, nullptr);
    if (output_.file)
        std::fclose(output_.file);
}

void ZipArchive::check(int result)
{
    if (result == ZIP_OK)
        return;
    // The system's error says more than minizip's result code, so it is reported when one was
    // recorded.
    if (output_.failed_errno != 0)
        throw_file_system_error(output_.failed_errno, part_);
    throw ArchiveLibraryError(QStringLiteral("ZIP 파일을 쓰는 중 오류가 발생했습니다:\n") +
                              QDir::toNativeSeparators(part_));
}

void ZipArchive::open_entry(const QByteArray& name, std::uint16_t flags, const zip_fileinfo& info, bool zip64, bool raw)
{
    Record record;
    // Taken before minizip writes the header, as the directory must point to the header's first
    // byte.
    record.local_offset = file_position(output_.file);
    // Negative window bits select bare deflate data without a zlib header, as ZIP requires. With
    // raw set, minizip stores the given bytes as they are, so they must already be deflated.
    check(zipOpenNewFileInZip4_64(handle_, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  kZipLevel, raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                  ZIP_VERSION_MADE_BY, flags, zip64 ? 1 : 0));
    // minizip writes the local header straight out; its data goes through a buffer.
    record.data_offset = file_position(output_.file);
    record.name_offset = names_.size();
    record.name_size = name.size();
    names_ += name;
    record.flags = flags;
    record.local_zip64 = zip64;
    record.dos_time = static_cast<std::uint32_t>(info.dosDate);
    record.external_attributes = static_cast<std::uint32_t>(info.external_fa);
    records_.push_back(record);
}

void ZipArchive::write(const void* data, std::size_t size)
{
    // A single piece has to fit in an unsigned int, the width minizip takes.
    check(zipWriteInFileInZip(handle_, data, static_cast<unsigned>(size)));
}

// In raw mode minizip never sees the original bytes, so the caller supplies their count and
// checksum.
void ZipArchive::close_raw_entry(std::uint64_t size, std::uint32_t crc)
{
    check(zipCloseFileInZipRaw64(handle_, size, crc));
    finish_record(size, crc);
}

void ZipArchive::close_entry()
{
    check(zipCloseFileInZip(handle_));
    // Size and checksum are recorded as zero, so this way of closing fits only entries into which
    // no data was written.
    finish_record(0, 0);
}

void ZipArchive::finish_record(std::uint64_t size, std::uint32_t crc)
{
    Record& record = records_.back();
    record.uncompressed_size = size;
    record.crc = crc;
    // Valid only once minizip has closed the entry and passed on its buffered data. With data
    // starting at 1000 and the position now 1400, the compressed size is 400.
    record.compressed_size = file_position(output_.file) - record.data_offset;
}

QByteArray ZipArchive::central_directory(bool& needs_zip64) const
{
    QByteArray directory;
    for (const Record& record : records_) {
        const bool large_size = record.uncompressed_size > kZip64Threshold;
        const bool large_compressed = record.compressed_size > kZip64Threshold;
        const bool large_offset = record.local_offset > kZip64Threshold;
        QByteArray values;
        // ZIP64 values have a fixed order, uncompressed size before compressed, and only those
        // whose classic field is full are present. The classic fields below run the other way
        // round.
        if (large_size)
            put(values, record.uncompressed_size, 8);
        if (large_compressed)
            put(values, record.compressed_size, 8);
        if (large_offset)
            put(values, record.local_offset, 8);
        needs_zip64 = needs_zip64 || !values.isEmpty();
        put(directory, zip_layout::CENTRAL_SIGNATURE, 4);
        put(directory, ZIP_VERSION_MADE_BY, 2);
        // Version 4.5 is needed to read ZIP64 fields, 2.0 for deflate. An entry whose local header
        // has the ZIP64 field needs 45 even when its directory record has none.
        put(directory, record.local_zip64 || !values.isEmpty() ? 45 : 20, 2);
        put(directory, record.flags, 2);
        put(directory, Z_DEFLATED, 2);
        put(directory, record.dos_time, 4);
        put(directory, record.crc, 4);
        put(directory, classic(record.compressed_size, large_compressed), 4);
        put(directory, classic(record.uncompressed_size, large_size), 4);
        put(directory, static_cast<std::uint64_t>(record.name_size), 2);
        // The 4 bytes are the field's id and length: one value gives 12, all three give 28.
        put(directory, values.isEmpty() ? 0 : static_cast<std::uint64_t>(4 + values.size()), 2);
        put(directory, 0, 2);  // comment
        put(directory, 0, 2);  // disk
        put(directory, 0, 2);  // internal attributes
        put(directory, record.external_attributes, 4);
        put(directory, classic(record.local_offset, large_offset), 4);
        directory.append(names_.constData() + record.name_offset, record.name_size);
        if (!values.isEmpty()) {
            put(directory, zip_layout::ZIP64_EXTRA_FIELD, 2);
            put(directory, static_cast<std::uint64_t>(values.size()), 2);
            directory += values;
        }
    }
    return directory;
}

// minizip's own directory is written and then replaced by ours, which starts where it did.
void ZipArchive::close()
{
    // Everything up to here is entries, so this is where minizip's directory will start and where
    // ours replaces it.
    const std::uint64_t directory_offset = file_position(output_.file);
    const int result = zipClose(handle_, nullptr);
    // Cleared before the result is checked, so that the destructor doesn't close the handle a
    // second time when check() raises.
    handle_ = nullptr;
    check(result);

    bool zip64 = false;
    const QByteArray directory = central_directory(zip64);
    const auto entries = static_cast<std::uint64_t>(records_.size());
    const auto directory_size = static_cast<std::uint64_t>(directory.size());
    // A count equal to the field's full value already counts as too large, because readers take
    // that value as a pointer to the ZIP64 record.
    zip64 = zip64 || entries >= kFullCount || directory_offset > kZip64Threshold || directory_size > kZip64Threshold;
    QByteArray tail;
    if (zip64) {
        const std::uint64_t end_offset = directory_offset + directory_size;
        put(tail, zip_layout::ZIP64_END_SIGNATURE, 4);
        put(tail, zip_layout::ZIP64_END_SIZE - 12, 8);  // the record's size after this field
        put(tail, ZIP_VERSION_MADE_BY, 2);
        put(tail, 45, 2);
        put(tail, 0, 4);
        put(tail, 0, 4);
        put(tail, entries, 8);
        put(tail, entries, 8);
        put(tail, directory_size, 8);
        put(tail, directory_offset, 8);
        put(tail, zip_layout::ZIP64_LOCATOR_SIGNATURE, 4);
        put(tail, 0, 4);
        // The locator gives the position of the ZIP64 end record, which begins right after the
        // directory.
        put(tail, end_offset, 8);
        put(tail, 1, 4);
    }
    put(tail, zip_layout::END_SIGNATURE, 4);  // with ZIP64 records, its full fields point to them
    put(tail, 0, 2);
    put(tail, 0, 2);
    // With 70000 entries the field holds 65535. If only the offset made ZIP64 necessary, 3 entries
    // are still written as 3.
    put(tail, zip64 ? std::min(entries, kFullCount) : entries, 2);
    put(tail, zip64 ? std::min(entries, kFullCount) : entries, 2);
    put(tail, classic(directory_size, zip64 && directory_size > kZip64Threshold), 4);
    put(tail, classic(directory_offset, zip64 && directory_offset > kZip64Threshold), 4);
    put(tail, 0, 2);

    FILE* file = output_.file;
    // The chain stops at the first failure, and the flush comes last so that all bytes are in the
    // file before its length is set.
    const bool written = seek_to(file, directory_offset) &&
        std::fwrite(directory.constData(), 1, directory.size(), file) == static_cast<std::size_t>(directory.size()) &&
        std::fwrite(tail.constData(), 1, tail.size(), file) == static_cast<std::size_t>(tail.size()) &&
        std::fflush(file) == 0;
    const std::uint64_t end = directory_offset + directory_size + static_cast<std::uint64_t>(tail.size());
#ifdef _WIN32
    // Minizip's directory may have been longer than ours, and its remains must not follow the end
    // record.
    const bool cut = written && ::_chsize_s(::_fileno(file), static_cast<long long>(end)) == 0;
#else
    const bool cut = written && ::ftruncate(::fileno(file), static_cast<off_t>(end)) == 0;
#endif
    // From here the local pointer owns the stream; both ways out close it once and the destructor
    // finds nothing to close.
    output_.file = nullptr;
    if (!cut || output_.failed_errno != 0) {
        // The first recorded write error wins over errno, and EIO stands in when neither is set,
        // so the error raised is never 0.
        const int error = output_.failed_errno ? output_.failed_errno : (errno ? errno : EIO);
        std::fclose(file);
        throw_file_system_error(error, part_);
    }
    if (std::fclose(file) != 0)
        throw_file_system_error(errno, part_);
}

}  // namespace zip_service
