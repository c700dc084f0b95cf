/*
 * Opens a ZIP archive, checks its whole layout, and only then hands out entries one by one. The
 * constructor runs three steps in a fixed order: find_directory sets the directory's bounds and
 * the shift, read_directory fills entries_, and check_layout adds each entry's data offset and
 * local flags. entries_ keeps positions but no names, so next() and the error paths parse a record
 * again through read_record. content() takes an entry filled by next(), and open() on its result
 * builds a decoder over the reader's descriptor, which the reader owns and closes.
 */
#include "extract/zip_reader.h"

#include "common/cp437.h"
#include "common/descriptor.h"
#include "common/zip_layout.h"
#include "zip_service/codec/little_endian.h"
#include "common/system_error.h"
#include "formats/detect.h"
#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/decoder.h"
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

// The values of a ZIP64 extra field, taken in its fixed order for exactly the fields that
// the header marks as full.
class Zip64Values {
public:
    // The field is a view into the entry's extra bytes, which must stay in place and unchanged
    // while values are taken.
    explicit Zip64Values(std::optional<QByteArrayView> field) : field_(field) { }

    // The 64-bit value when classic is full; classic itself otherwise. False when the field
    // lacks a value it must hold.
    bool take(std::uint64_t classic, std::uint64_t& value)
    {
        if (classic != FULL_32) {
            value = classic;
            return true;
        }
        if (!field_ || at_ + 8 > field_->size())
            return false;
        value = read_le64(reinterpret_cast<const unsigned char*>(field_->data()) + at_);
        // Only a full field moves the position, since the others take no room. With a classic
        // uncompressed size and the other two full, the compressed size is read at 0 and the local
        // offset at 8.
        at_ += 8;
        return true;
    }

private:
    std::optional<QByteArrayView> field_;
    qsizetype at_ = 0;
};

[[noreturn]] void refuse_multiple_disks()
{
    throw InvalidInputError(QStringLiteral("여러 조각으로 나뉜 ZIP 파일은 지원하지 않습니다."));
}

}  // namespace

// The result points into the caller's bytes and lives no longer than they do. Each field is a
// 2-byte id, a 2-byte size and the data, so a first field with 16 data bytes puts the next one at
// 20. A field that runs past the end stops the search even if its id matches.
std::optional<QByteArrayView> find_extra_field(QByteArrayView extra, std::uint16_t id)
{
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const auto* field = reinterpret_cast<const unsigned char*>(extra.data() + at);
        const qsizetype size = read_le16(field + 2);
        if (at + 4 + size > extra.size())
            break;
        if (read_le16(field) == id)
            return extra.sliced(at + 4, size);
        at += 4 + size;
    }
    return std::nullopt;
}

ZipReader::ZipReader(const QString& archive_path) : path_(archive_path)
{
    fd_ = open_for_reading(archive_path);
    if (fd_ < 0)
        throw_file_system_error(errno, archive_path);
    const std::int64_t size = file_size_of(fd_);
    if (size < 0) {
        // Closing the descriptor may change errno, so the cause is saved first.
        const int error = errno;
        close_descriptor(fd_);
        throw_file_system_error(error, archive_path);
    }
    file_ = std::make_unique<FileWindow>(fd_, static_cast<std::uint64_t>(size));
    try {
        find_directory();
        read_directory();
        check_layout();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the descriptor
        // has to be closed here.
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
// directory's size; where it starts is where it ends minus that size, so data in front of
// the archive is found whatever the records' offsets say.
void ZipReader::find_directory()
{
    const std::optional<std::uint64_t> end = zip_end_record_offset(fd_, file_->file_size());
    unsigned char record[END_RECORD_SIZE];
    if (!end || !file_->read(*end, record, sizeof record))
        throw ArchiveLibraryError(QStringLiteral("ZIP 파일의 끝 레코드를 읽을 수 없습니다:\n") +
                                  QDir::toNativeSeparators(path_));
    std::uint64_t disk = read_le16(record + 4);
    std::uint64_t directory_disk = read_le16(record + 6);
    std::uint64_t size = read_le32(record + 12);
    std::uint64_t offset = read_le32(record + 16);
    directory_end_ = *end;

    unsigned char locator[ZIP64_LOCATOR_SIZE];
    if (*end >= ZIP64_LOCATOR_SIZE && file_->read(*end - ZIP64_LOCATOR_SIZE, locator, sizeof locator) &&
        read_le32(locator) == ZIP64_LOCATOR_SIGNATURE) {
        // The ZIP64 end record stands where the locator says, or, behind data in front of
        // the archive, right before the locator.
        const std::uint64_t recorded = read_le64(locator + 8);
        unsigned char zip64[ZIP64_END_SIZE];
        std::uint64_t at = recorded;
        if (!(file_->read(at, zip64, sizeof zip64) && read_le32(zip64) == ZIP64_END_SIGNATURE)) {
            // This wraps around when too few bytes stand before the end record, but the condition
            // below tests *end before it uses the result.
            at = *end - ZIP64_LOCATOR_SIZE - ZIP64_END_SIZE;
            if (*end < ZIP64_LOCATOR_SIZE + ZIP64_END_SIZE || !file_->read(at, zip64, sizeof zip64) ||
                read_le32(zip64) != ZIP64_END_SIGNATURE)
                fail_directory();
        }
        // Once the ZIP64 record is found, its disk numbers, size and offset replace the classic
        // ones altogether, and the directory has to end where this record starts.
        disk = read_le32(zip64 + 16);
        directory_disk = read_le32(zip64 + 20);
        size = read_le64(zip64 + 40);
        offset = read_le64(zip64 + 48);
        directory_end_ = at;
    }
    if (disk != 0 || directory_disk != 0)
        refuse_multiple_disks();

    unsigned char signature[4];
    // start is compared first, so the subtraction after it cannot wrap around. An empty directory
    // has no first record and passes on its bounds alone.
    const auto directory_at = [&](std::uint64_t start) {
        return start <= directory_end_ && size <= directory_end_ - start &&
            (size == 0 || (file_->read(start, signature, 4) && read_le32(signature) == CENTRAL_SIGNATURE));
    };
    // The recorded offset is tried first and leaves the shift at 0. Otherwise the start is counted
    // back from the end: with an end of 1500, a size of 300 and a recorded offset of 1000, the
    // directory starts at 1200 and the shift is 200.
    if (directory_at(offset)) {
        directory_start_ = offset;
    } else if (size <= directory_end_ && directory_at(directory_end_ - size)) {
        directory_start_ = directory_end_ - size;
    } else {
        fail_directory();
    }
    // At a recorded offset the directory may stop short of the end record. The end is pulled in to
    // the stated size, so that read_directory does not parse the bytes between them.
    directory_end_ = directory_start_ + size;
    // If the recorded offset lies behind the real start, this unsigned difference wraps around,
    // and the addition in read_record wraps it back to the right position.
    shift_ = directory_start_ - offset;
}

// Serves the first pass, next() and the error messages alike. It fills info from the directory
// record except for index and local_flags, which next() sets, and throws if the record does not
// fit before directory_end_.
std::uint64_t ZipReader::read_record(std::uint64_t position, ZipEntryInfo& info, std::uint64_t& local)
{
    unsigned char record[CENTRAL_FIXED_SIZE];
    if (position + CENTRAL_FIXED_SIZE > directory_end_ || !file_->read(position, record, sizeof record) ||
        read_le32(record) != CENTRAL_SIGNATURE)
        fail_directory();
    const std::uint64_t name_size = read_le16(record + 28);
    const std::uint64_t extra_size = read_le16(record + 30);
    const std::uint64_t comment_size = read_le16(record + 32);
    const std::uint64_t next = position + CENTRAL_FIXED_SIZE + name_size + extra_size + comment_size;
    if (next > directory_end_)
        fail_directory();
    info.raw_name.resize(static_cast<qsizetype>(name_size));
    info.extra.resize(static_cast<qsizetype>(extra_size));
    if (!file_->read(position + CENTRAL_FIXED_SIZE, info.raw_name.data(), name_size) ||
        !file_->read(position + CENTRAL_FIXED_SIZE + name_size, info.extra.data(), extra_size))
        fail_directory();
    // The name is cut only after next and the position of the extra field were worked out from its
    // full stored length.
    const qsizetype nul = info.raw_name.indexOf('\0');
    if (nul >= 0)
        info.raw_name.truncate(nul);
    info.flags = read_le16(record + 8);
    info.dos_time = read_le32(record + 12);
    info.method = read_le16(record + 10);
    info.crc = read_le32(record + 16);
    info.external_attributes = read_le32(record + 38);
    Zip64Values zip64(find_extra_field(info.extra, ZIP64_EXTRA_FIELD));
    std::uint64_t recorded_local = 0;
    // The order of these calls matters: the ZIP64 field holds the uncompressed size, the
    // compressed size and the local offset in this sequence, although the header has the
    // compressed size first.
    if (!zip64.take(read_le32(record + 24), info.uncompressed_size) ||
        !zip64.take(read_le32(record + 20), info.compressed_size) || !zip64.take(read_le32(record + 42), recorded_local))
        fail_directory();
    // A full 16-bit value is the ZIP64 marker and not a disk number, so it is let through.
    if (read_le16(record + 34) != 0 && read_le16(record + 34) != FULL_16)
        refuse_multiple_disks();
    local = recorded_local + shift_;
    return next;
}

void ZipReader::read_directory()
{
    // One info serves the whole loop to reuse its buffers; only the positions and the compressed
    // size are kept for each entry.
    ZipEntryInfo info;
    for (std::uint64_t position = directory_start_; position < directory_end_;) {
        unsigned char signature[4];
        if (!file_->read(position, signature, 4))
            fail_directory();
        // A directory may end with its digital signature record.
        if (read_le32(signature) == DIGITAL_SIGNATURE)
            break;
        Placement placement;
        placement.record = position;
        position = read_record(position, info, placement.local);
        placement.compressed_size = info.compressed_size;
        entries_.push_back(placement);
    }
}

// Every local header is read in file order, and the data it leads to must end before the
// next entry's header starts and before the directory.
void ZipReader::check_layout()
{
    // Indices are sorted instead of entries_ itself, because next() and content() rely on entries_
    // staying in directory order.
    std::vector<std::size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), std::size_t {0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries_[a].local < entries_[b].local;
    });
    std::uint64_t covered_to = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        Placement& entry = entries_[order[i]];
        // A local header at 0 with a 5-byte name, no extra field and 100 bytes of data covers 30 +
        // 5 + 100 = 135 bytes. A next header at 130 is refused, one at 135 passes. Two records
        // with the same local header fail here too.
        if (i > 0 && entry.local < covered_to)
            refuse_overlap(order[i]);
        unsigned char header[LOCAL_FIXED_SIZE];
        if (!file_->read(entry.local, header, sizeof header) || read_le32(header) != LOCAL_SIGNATURE) {
            ZipEntryInfo info;
            std::uint64_t local = 0;
            read_record(entry.record, info, local);
            throw ArchiveLibraryError(QStringLiteral("ZIP 항목의 로컬 헤더를 찾을 수 없습니다.\n항목: ") +
                                      decode_path(info.raw_name));
        }
        entry.local_flags = read_le16(header + 6);
        // The lengths come from the local header, since its name and extra field may differ in
        // size from the directory's copies. Data read from the directory's lengths could start at
        // the wrong byte.
        entry.data = entry.local + LOCAL_FIXED_SIZE + read_le16(header + 26) + read_le16(header + 28);
        covered_to = entry.data + entry.compressed_size;
        // The first test catches a compressed size so large that the sum wraps around; without it,
        // covered_to would be small and the later comparisons would pass.
        if (covered_to < entry.data || covered_to > directory_start_)
            refuse_overlap(order[i]);
    }
}

// Takes an index into entries_, not a place in the sorted order, and reads the record again to
// name the entry in the message.
void ZipReader::refuse_overlap(std::size_t entry)
{
    ZipEntryInfo info;
    std::uint64_t local = 0;
    read_record(entries_[entry].record, info, local);
    throw InvalidInputError(
        QStringLiteral("ZIP 항목의 데이터가 다른 항목이나 중앙 디렉터리와 겹칩니다. 손상되었거나 조작된 파일일 수 "
                       "있어 해제하지 않습니다.\n항목: ") +
        decode_path(info.raw_name));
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

namespace {

constexpr std::uint16_t kUnicodePathField = 0x7075;

// An Info-ZIP Unicode Path field (version 1) whose CRC matches the stored name. It stands
// for names stored without the UTF-8 flag; a flagged name is already its own truth.
std::optional<QString> unicode_path(const ZipEntryInfo& entry)
{
    if (entry.flags & FLAG_UTF8_NAME)
        return std::nullopt;
    const std::optional<QByteArrayView> field = find_extra_field(entry.extra, kUnicodePathField);
    // The data starts with a version byte and a 4-byte CRC, so anything under 5 bytes cannot be
    // checked.
    if (!field || field->size() < 5 || field->at(0) != 1)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(field->data());
    const std::uint32_t stored = read_le32(bytes + 1);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.raw_name.constData()), static_cast<uInt>(entry.raw_name.size())));
    // A different CRC means that the stored name was changed after the field was written. The
    // field is then ignored and the stored name is decoded instead.
    if (stored != crc)
        return std::nullopt;
    return decode_path(field->sliced(5));
}

}  // namespace

// Flagged UTF-8 (bytes that are not UTF-8 are kept, so two such names stay two files), else
// code page 437; backslashes are folder separators and show as "/".
// cp437 is one decoder for the whole job: opening one per name cost more than the decoding.
QString zip_entry_name(const ZipEntryInfo& entry, Cp437Decoder& cp437)
{
    QString name;
    // unicode_path gives nothing for a flagged name, so testing it first never overrides the UTF-8
    // flag.
    if (const std::optional<QString> unicode = unicode_path(entry)) {
        name = *unicode;
    } else if (entry.flags & FLAG_UTF8_NAME) {
        name = decode_path(entry.raw_name);
    } else {
        name = cp437.decode(entry.raw_name);
    }
    // Done after decoding, so that backslashes become separators whichever of the three ways the
    // name came from.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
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
