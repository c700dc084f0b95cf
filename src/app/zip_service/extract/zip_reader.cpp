#include "extract/zip_reader.h"

#include "common/cp437.h"
#include "common/platform.h"
#include "common/zip_layout.h"
#include "zip_service/codec/little_endian.h"
#include "common/system_error.h"
#include "extract/extract_internal.h"
#include "formats/detect.h"
#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/decoder.h"
#include "zip_service/codec/zip_method.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <QDir>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

namespace zip_service {

namespace {

using namespace zip_layout;

// Exactly the entry's compressed bytes, read at their offset in the reader's descriptor,
// which workers may share.
class RangeSource : public codec::ByteSource {
public:
    RangeSource(int fd, std::uint64_t offset, std::uint64_t length) : fd_(fd), offset_(offset), remaining_(length) { }

    std::size_t read(std::uint8_t* buffer, std::size_t size) override
    {
        // The minimum is never above size, so the cast loses nothing. A short read is allowed, but
        // 0 is returned only for an empty request or a finished range; a file that ends early
        // throws instead of looking like a normal end.
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining_));
        if (wanted == 0)
            return 0;
        const std::int64_t got = read_at_offset(fd_, offset_, buffer, wanted);
        if (got < 0)
            throw codec::CodecError(codec::CodecFault::Io, "ZIP 항목의 데이터를 읽을 수 없습니다.",
                                    std::strerror(errno));
        if (got == 0)
            throw codec::CodecError(codec::CodecFault::Truncated, "ZIP 항목의 데이터가 파일 끝에서 잘렸습니다.");
        offset_ += static_cast<std::uint64_t>(got);
        remaining_ -= static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }

private:
    int fd_;
    std::uint64_t offset_;
    std::uint64_t remaining_;
};

[[noreturn]] void refuse_multiple_disks()
{
    throw InvalidInputError(QStringLiteral("여러 조각으로 나뉜 ZIP 파일은 지원하지 않습니다."));
}

}  // namespace

ZipReader::ZipReader(const QString& archive_path) : path_(archive_path)
{
    fd_ = open_for_reading(archive_path);
    if (fd_ < 0)
        throw_file_system_error(errno, archive_path);
    const std::int64_t size = file_size_of(fd_);
    if (size < 0) {
        const int error = errno;
        close_descriptor(fd_);
        throw_file_system_error(error, archive_path);
    }
    file_ = std::make_unique<FileWindow>(fd_, static_cast<std::uint64_t>(size));
    try {
        find_directory();
        read_directory();
        check_shifted_places();
        check_layout();
    } catch (...) {
        close_descriptor(fd_);
        throw;
    }
}

ZipReader::~ZipReader()
{
    close_descriptor(fd_);
}

void ZipReader::fail_directory() const
{
    throw ArchiveLibraryError(QStringLiteral("ZIP 파일의 중앙 디렉터리가 손상되어 읽을 수 없습니다:\n") +
                              QDir::toNativeSeparators(path_));
}

// The end record, and behind it the ZIP64 end record when the archive has one, give the
// directory's size; the directory ends where those records start, so it starts that size
// before them, and data in front of the archive is found whatever the records' offsets say.
void ZipReader::find_directory()
{
    const std::optional<std::uint64_t> end = zip_end_record_offset(fd_, file_->file_size());
    unsigned char record[END_RECORD_SIZE];
    if (!end || !file_->read(*end, record, sizeof record))
        throw ArchiveLibraryError(QStringLiteral("ZIP 파일의 끝 레코드를 읽을 수 없습니다:\n") +
                                  QDir::toNativeSeparators(path_));
    std::uint64_t disk = read_le16(record + end_record::DISK);
    std::uint64_t directory_disk = read_le16(record + end_record::DIRECTORY_DISK);
    stated_count_ = read_le16(record + end_record::ENTRIES);
    std::uint64_t size = read_le32(record + end_record::DIRECTORY_SIZE);
    std::uint64_t offset = read_le32(record + end_record::DIRECTORY_OFFSET);
    directory_end_ = *end;

    unsigned char locator[ZIP64_LOCATOR_SIZE];
    if (*end >= ZIP64_LOCATOR_SIZE && file_->read(*end - ZIP64_LOCATOR_SIZE, locator, sizeof locator) &&
        read_le32(locator) == ZIP64_LOCATOR_SIGNATURE) {
        // The ZIP64 end record stands right before the locator, or, when it carries more
        // than its fixed fields, where the locator says. The recorded place comes second:
        // behind an archive appended to another it may be the first archive's record.
        unsigned char zip64[ZIP64_END_SIZE];
        const auto zip64_at = [&](std::uint64_t at) {
            return file_->read(at, zip64, sizeof zip64) && read_le32(zip64) == ZIP64_END_SIGNATURE;
        };
        std::uint64_t at = *end - ZIP64_LOCATOR_SIZE - ZIP64_END_SIZE;
        if (*end < ZIP64_LOCATOR_SIZE + ZIP64_END_SIZE || !zip64_at(at)) {
            at = read_le64(locator + zip64_locator::END_OFFSET);
            if (!zip64_at(at))
                fail_directory();
        }
        disk = read_le32(zip64 + zip64_end::DISK);
        directory_disk = read_le32(zip64 + zip64_end::DIRECTORY_DISK);
        stated_count_ = read_le64(zip64 + zip64_end::ENTRIES);
        count_is_16_bits_ = false;
        size = read_le64(zip64 + zip64_end::DIRECTORY_SIZE);
        offset = read_le64(zip64 + zip64_end::DIRECTORY_OFFSET);
        directory_end_ = at;
    }
    if (disk != 0 || directory_disk != 0)
        refuse_multiple_disks();
    if (size > directory_end_)
        fail_directory();
    directory_start_ = directory_end_ - size;
    recorded_start_ = offset;
    shift_ = directory_start_ - offset;
}

std::uint64_t ZipReader::read_record(std::uint64_t position, ZipEntryInfo& info, std::uint64_t& local)
{
    unsigned char record[CENTRAL_FIXED_SIZE];
    if (position + CENTRAL_FIXED_SIZE > directory_end_ || !file_->read(position, record, sizeof record) ||
        read_le32(record) != CENTRAL_SIGNATURE)
        fail_directory();
    const std::uint64_t name_size = read_le16(record + central_record::NAME_SIZE);
    const std::uint64_t extra_size = read_le16(record + central_record::EXTRA_SIZE);
    const std::uint64_t comment_size = read_le16(record + central_record::COMMENT_SIZE);
    const std::uint64_t next = position + CENTRAL_FIXED_SIZE + name_size + extra_size + comment_size;
    if (next > directory_end_)
        fail_directory();
    info.raw_name.resize(static_cast<qsizetype>(name_size));
    info.extra.resize(static_cast<qsizetype>(extra_size));
    if (!file_->read(position + CENTRAL_FIXED_SIZE, info.raw_name.data(), name_size) ||
        !file_->read(position + CENTRAL_FIXED_SIZE + name_size, info.extra.data(), extra_size))
        fail_directory();
    const qsizetype nul = info.raw_name.indexOf('\0');
    if (nul >= 0)
        info.raw_name.truncate(nul);
    info.flags = read_le16(record + central_record::FLAGS);
    info.dos_time = read_le32(record + central_record::DOS_TIME);
    info.method = read_le16(record + central_record::METHOD);
    info.crc = read_le32(record + central_record::CRC);
    info.external_attributes = read_le32(record + central_record::EXTERNAL_ATTRIBUTES);
    Zip64Values zip64(find_extra_field(info.extra, ZIP64_EXTRA_FIELD));
    info.uncompressed_size = zip64.take(read_le32(record + central_record::UNCOMPRESSED_SIZE));
    info.compressed_size = zip64.take(read_le32(record + central_record::COMPRESSED_SIZE));
    const std::uint64_t recorded_local = zip64.take(read_le32(record + central_record::LOCAL_OFFSET));
    if (read_le16(record + central_record::DISK) != 0 && read_le16(record + central_record::DISK) != FULL_16)
        refuse_multiple_disks();
    local = recorded_local + shift_;
    return next;
}

// The directory's size, its count and its records must agree: a size that covers only some
// of the records, a count beyond the records found, or anything else among them (such as a
// digital signature before the last record) leaves records that one reader sees and another
// does not. The recorded offset is held against the size too: where records start there and
// run up to the end records as well, the two place the directory differently.
void ZipReader::read_directory()
{
    const std::optional<std::uint64_t> records = count_records(directory_start_, &entries_);
    if (!records || !count_agrees(*records))
        fail_directory();
    if (recorded_start_ != directory_start_ && recorded_start_ < directory_end_ &&
        count_records(recorded_start_, nullptr))
        fail_directory();
}

std::optional<std::uint64_t> ZipReader::count_records(std::uint64_t start, std::vector<Placement>* found)
{
    std::uint64_t records = 0;
    ZipEntryInfo info;
    for (std::uint64_t position = start; position < directory_end_; ++records) {
        unsigned char fixed[CENTRAL_FIXED_SIZE];
        const std::uint64_t room = directory_end_ - position;
        if (room < DIGITAL_SIGNATURE_FIXED_SIZE ||
            !file_->read(position, fixed, static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof fixed))))
            return std::nullopt;
        // A directory may end with its digital signature record, right before the end records.
        if (read_le32(fixed) == DIGITAL_SIGNATURE) {
            const std::uint64_t end =
                position + DIGITAL_SIGNATURE_FIXED_SIZE + read_le16(fixed + digital_signature::DATA_SIZE);
            return end == directory_end_ ? std::optional(records) : std::nullopt;
        }
        if (room < CENTRAL_FIXED_SIZE || read_le32(fixed) != CENTRAL_SIGNATURE)
            return std::nullopt;
        const std::uint64_t next = position + CENTRAL_FIXED_SIZE + read_le16(fixed + central_record::NAME_SIZE) +
            read_le16(fixed + central_record::EXTRA_SIZE) + read_le16(fixed + central_record::COMMENT_SIZE);
        if (next > directory_end_)
            return std::nullopt;
        if (found) {
            Placement placement;
            placement.record = position;
            read_record(position, info, placement.local);
            placement.compressed_size = info.compressed_size;
            found->push_back(placement);
            content_size_ += info.uncompressed_size;
        }
        position = next;
    }
    return records;
}

bool ZipReader::count_agrees(std::uint64_t records) const
{
    if (!count_is_16_bits_)
        return records == stated_count_;
    // Writers without ZIP64 keep the low 16 bits of a larger count, or stop at 0xFFFF.
    return (records & FULL_16) == stated_count_ || (stated_count_ == FULL_16 && records >= FULL_16);
}

// With data in front of the archive, each local header must stand where its shifted offset
// leads and be the one its record describes. Where every unshifted offset leads to such a
// header as well (an archive appended to another of the same layout), either could be meant:
// refused rather than guessed.
void ZipReader::check_shifted_places()
{
    if (shift_ == 0 || entries_.empty())
        return;
    // Local headers through a window of their own, so that the records' window stays put.
    FileWindow locals(fd_, file_->file_size());
    ZipEntryInfo info;
    bool unshifted_serves = true;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::uint64_t local = 0;
        read_record(entries_[i].record, info, local);
        const std::optional<LocalHeader> header = read_local_header(locals, local);
        if (!header)
            throw ArchiveLibraryError(QStringLiteral("ZIP 항목의 로컬 헤더를 찾을 수 없습니다.\n항목: ") +
                                      shown_name(i));
        if (!local_header_describes(locals, *header, info))
            throw ArchiveLibraryError(
                QStringLiteral("ZIP 항목의 로컬 헤더가 중앙 디렉터리의 기록과 다릅니다.\n항목: ") + shown_name(i));
        if (unshifted_serves) {
            const std::optional<LocalHeader> other = read_local_header(locals, local - shift_);
            unshifted_serves = other && local_header_describes(locals, *other, info);
        }
    }
    if (unshifted_serves)
        throw InvalidInputError(
            QStringLiteral("ZIP 항목이 파일의 두 곳에 있어 어느 쪽을 풀어야 할지 정할 수 없습니다. 손상되었거나 "
                           "조작된 파일일 수 있어 해제하지 않습니다:\n") +
            QDir::toNativeSeparators(path_));
}

// Every local header is read in file order, and the data it leads to must end before the
// next entry's header starts and before the directory.
void ZipReader::check_layout()
{
    std::vector<std::size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), std::size_t {0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return entries_[a].local < entries_[b].local; });
    std::uint64_t covered_to = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        Placement& entry = entries_[order[i]];
        if (i > 0 && entry.local < covered_to)
            refuse_overlap(order[i]);
        const std::optional<LocalHeader> header = read_local_header(*file_, entry.local);
        if (!header)
            throw ArchiveLibraryError(QStringLiteral("ZIP 항목의 로컬 헤더를 찾을 수 없습니다.\n항목: ") +
                                      shown_name(order[i]));
        entry.local_flags = header->flags;
        entry.data = header->data();
        covered_to = entry.data + entry.compressed_size;
        if (covered_to < entry.data || covered_to > directory_start_)
            refuse_overlap(order[i]);
    }
}

QString ZipReader::shown_name(std::size_t entry)
{
    ZipEntryInfo info;
    std::uint64_t local = 0;
    read_record(entries_[entry].record, info, local);
    Cp437Decoder cp437;
    return zip_entry_name(info, cp437);
}

void ZipReader::refuse_overlap(std::size_t entry)
{
    throw InvalidInputError(
        QStringLiteral("ZIP 항목의 데이터가 다른 항목이나 중앙 디렉터리와 겹칩니다. 손상되었거나 조작된 파일일 수 "
                       "있어 해제하지 않습니다.\n항목: ") +
        shown_name(entry));
}

bool ZipReader::next(ZipEntryInfo& info)
{
    if (next_ >= entries_.size())
        return false;
    const Placement& placement = entries_[next_];
    std::uint64_t local = 0;
    // If this throws, next_ has not moved yet, so the reader still stands at the same entry.
    read_record(placement.record, info, local);
    info.index = next_;
    info.local_flags = placement.local_flags;
    ++next_;
    return true;
}

// info must come from this reader's next(), since its index picks the placement without a range
// check. The offset is the one that check_layout worked out; sizes, method and CRC come from the
// directory record.
ZipContent ZipReader::content(const ZipEntryInfo& info) const
{
    const Placement& placement = entries_[static_cast<std::size_t>(info.index)];
    return {fd_, placement.data, info.method, info.crc, info.compressed_size, info.uncompressed_size};
}

std::unique_ptr<codec::ByteSource> ZipContent::open() const
{
    // Each call makes a new source with its own position, limited to compressed_size bytes, so
    // decoders of different entries do not disturb each other on the shared descriptor. The CRC
    // and uncompressed size go along as the values the decoded data is checked against.
    return codec::make_zip_entry_decoder(method, std::make_unique<RangeSource>(fd, offset, compressed_size),
                                         codec::ExpectedData {crc, uncompressed_size});
}

}  // namespace zip_service
