/*
 * Writes a ZIP archive front to back and keeps a Record per entry for the directory at its end.
 * start_entry writes the local header and appends the Record, whose name is a range of the shared
 * names_ array. add_entry supplies finished data at once; a streamed entry goes through
 * open_entry, write and close_entry, and must be closed before another starts, because close_entry
 * works on the last Record. close builds the central directory from the Records, adds the end
 * records and closes the file; without it the destructor merely closes the descriptor.
 */
#include "create/zip_archive.h"

#include "common/platform.h"
#include "common/system_error.h"
#include "common/zip_layout.h"
#include "zip_service/codec/little_endian.h"
#include "zip_service/codec/zip_method.h"
#include "zip_service/errors.h"

#include <QDir>

#include <algorithm>
#include <cerrno>

namespace zip_service {

namespace {

using namespace zip_layout;

constexpr std::uint64_t kFullCount = FULL_16;
constexpr std::size_t kLocalZip64Size = EXTRA_HEADER_SIZE + LOCAL_ZIP64_DATA_SIZE;

// Version 4.5 (the ZIP64 version), made on this system's host, in every header.
std::uint16_t version_made_by()
{
    // The high byte is the host and the low byte the version times ten: host 3 with version 4.5
    // gives 0x032D.
    return static_cast<std::uint16_t>((zip_host_system() << 8) | VERSION_ZIP64);
}

void put(QByteArray& out, std::uint64_t value, int bytes)
{
    // Room for the widest field, so bytes may be at most 8; only the part that was filled is
    // appended.
    unsigned char field[8];
    store_le(field, value, bytes);
    out.append(reinterpret_cast<const char*>(field), bytes);
}

// A record's fixed part, filled in field by field.
template <std::size_t Size> struct Fixed {
    // Starts as zeros, so fields that no set call touches, such as disk numbers and comment
    // lengths, are written as 0. set does not check bounds: at + width must stay within Size.
    unsigned char bytes[Size] {};

    void set(std::size_t at, std::uint64_t value, int width) { store_le(bytes + at, value, width); }
    void append_to(QByteArray& out) const { out.append(reinterpret_cast<const char*>(bytes), Size); }
};

// The classic field's value: the value itself, or "see the ZIP64 field".
std::uint64_t classic(std::uint64_t value, bool zip64)
{
    return zip64 ? FULL_32 : value;
}

// A local header, whole. With ZIP64 sizes both classic size fields are full and the ZIP64
// field holds both sizes, as APPNOTE 4.5.3 requires of a local header: a reader may take the
// field's sizes whenever it is there, and must find the real ones.
QByteArray local_header_bytes(QByteArrayView name, const ZipEntryHeader& header, bool zip64, std::uint32_t crc,
                              std::uint64_t compressed_size, std::uint64_t uncompressed_size)
{
    Fixed<LOCAL_FIXED_SIZE> fixed;
    fixed.set(0, LOCAL_SIGNATURE, 4);
    fixed.set(local_header::VERSION_NEEDED, zip64 ? VERSION_ZIP64 : VERSION_DEFLATE, 2);
    fixed.set(local_header::FLAGS, header.flags, 2);
    fixed.set(local_header::METHOD, codec::method_number(codec::ZipMethod::Deflate), 2);
    fixed.set(local_header::DOS_TIME, header.dos_time, 4);
    fixed.set(local_header::CRC, crc, 4);
    fixed.set(local_header::COMPRESSED_SIZE, classic(compressed_size, zip64), 4);
    fixed.set(local_header::UNCOMPRESSED_SIZE, classic(uncompressed_size, zip64), 4);
    fixed.set(local_header::NAME_SIZE, static_cast<std::uint64_t>(name.size()), 2);
    // The extra field depends on the flag alone, never on the sizes, so the same name and flag
    // give a header of the same length. close_entry relies on this when it writes over the first
    // one.
    fixed.set(local_header::EXTRA_SIZE, zip64 ? kLocalZip64Size : 0, 2);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(LOCAL_FIXED_SIZE + kLocalZip64Size) + name.size());
    fixed.append_to(bytes);
    bytes += name;
    if (zip64) {
        Fixed<kLocalZip64Size> extra;
        extra.set(extra_field::ID, ZIP64_EXTRA_FIELD, 2);
        extra.set(extra_field::DATA_SIZE, LOCAL_ZIP64_DATA_SIZE, 2);
        extra.set(EXTRA_HEADER_SIZE + local_zip64::UNCOMPRESSED_SIZE, uncompressed_size, 8);
        extra.set(EXTRA_HEADER_SIZE + local_zip64::COMPRESSED_SIZE, compressed_size, 8);
        extra.append_to(bytes);
    }
    return bytes;
}

}  // namespace

ZipArchive::ZipArchive(int fd, const QString& part) : part_(part), fd_(fd), output_(fd, part) { }

ZipArchive::~ZipArchive()
{
    close_file();
}

void ZipArchive::close_file()
{
    if (fd_ < 0)
        return;
    close_descriptor(fd_);
    fd_ = -1;
}

void ZipArchive::start_entry(const QByteArray& name, const ZipEntryHeader& header, bool zip64, std::uint32_t crc,
                             std::uint64_t compressed_size, std::uint64_t uncompressed_size)
{
    Record record;
    record.local_offset = output_.position();
    const QByteArray bytes = local_header_bytes(name, header, zip64, crc, compressed_size, uncompressed_size);
    output_.write(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    // Taken right after the header, so that close_entry can measure the data from here. An entry
    // at 1000 with a 5-byte name and ZIP64 sizes has 30 + 5 + 20 header bytes, and its data starts
    // at 1055.
    record.data_offset = output_.position();
    // An offset rather than a pointer, since names_ may move in memory as it grows. It has to be
    // read before the name is appended.
    record.name_offset = names_.size();
    record.name_size = name.size();
    names_ += name;
    record.header = header;
    record.local_zip64 = zip64;
    record.crc = crc;
    record.compressed_size = compressed_size;
    record.uncompressed_size = uncompressed_size;
    records_.push_back(record);
}

void ZipArchive::add_entry(const QByteArray& name, const ZipEntryHeader& header, const ZipEntryData& data)
{
    // Deflate can make data larger, so the greater of both sizes decides. A size of exactly
    // 2,147,483,647 still goes into the classic field.
    const bool zip64 = std::max<std::uint64_t>(data.size, data.deflated_size) > ZIP64_THRESHOLD;
    start_entry(name, header, zip64, data.crc, data.deflated_size, data.size);
    output_.write(data.deflated, data.deflated_size);
}

void ZipArchive::open_entry(const QByteArray& name, const ZipEntryHeader& header, bool zip64)
{
    // The zeros hold the places of the CRC and the sizes until close_entry knows them. The zip64
    // choice is final here, as the header cannot grow once data follows it.
    start_entry(name, header, zip64, 0, 0, 0);
}

void ZipArchive::write(const std::uint8_t* data, std::size_t size)
{
    output_.write(data, size);
}

// The local header is written again, now with the CRC and both sizes; it keeps its length.
void ZipArchive::close_entry(std::uint64_t size, std::uint32_t crc)
{
    Record& record = records_.back();
    record.crc = crc;
    record.uncompressed_size = size;
    // Holds because nothing but this entry's data is written between its header and this call.
    record.compressed_size = output_.position() - record.data_offset;
    // Without a ZIP64 field the sizes must fit four bytes, and the full value is kept as the ZIP64
    // mark. A size of 3,000,000,000 is past the threshold but still fits, so the entry is accepted
    // and its local header holds the number itself.
    if (!record.local_zip64 && std::max(record.uncompressed_size, record.compressed_size) >= FULL_32)
        throw ArchiveLibraryError(QStringLiteral("ZIP 파일을 쓰는 중 오류가 발생했습니다:\n") +
                                  QDir::toNativeSeparators(part_));
    const QByteArray bytes = local_header_bytes(QByteArrayView(names_).sliced(record.name_offset, record.name_size),
                                                record.header, record.local_zip64, crc, record.compressed_size, size);
    output_.overwrite(record.local_offset, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                      static_cast<std::size_t>(bytes.size()));
}

// needs_zip64 is only ever raised, never cleared, so the caller has to pass it in as false.
QByteArray ZipArchive::central_directory(bool& needs_zip64) const
{
    QByteArray directory;
    for (const Record& record : records_) {
        // Chosen from the final values, whatever the local header used. With a size of
        // 3,000,000,000, a compressed size of 1,000,000,000 and an offset of 500, only the size
        // moves into the ZIP64 field, which then takes 4 + 8 bytes. An entry opened with ZIP64
        // sizes that stayed small gets classic fields here.
        const bool large_size = record.uncompressed_size > ZIP64_THRESHOLD;
        const bool large_compressed = record.compressed_size > ZIP64_THRESHOLD;
        const bool large_offset = record.local_offset > ZIP64_THRESHOLD;
        // Only the values whose classic fields are full, in the fields' order.
        QByteArray values;
        if (large_size)
            put(values, record.uncompressed_size, 8);
        if (large_compressed)
            put(values, record.compressed_size, 8);
        if (large_offset)
            put(values, record.local_offset, 8);
        needs_zip64 = needs_zip64 || !values.isEmpty();
        Fixed<CENTRAL_FIXED_SIZE> fixed;
        fixed.set(0, CENTRAL_SIGNATURE, 4);
        fixed.set(central_record::VERSION_MADE_BY, version_made_by(), 2);
        // local_zip64 counts as well, so that this version is not lower than the one in the
        // entry's local header.
        fixed.set(central_record::VERSION_NEEDED,
                  record.local_zip64 || !values.isEmpty() ? VERSION_ZIP64 : VERSION_DEFLATE, 2);
        fixed.set(central_record::FLAGS, record.header.flags, 2);
        fixed.set(central_record::METHOD, codec::method_number(codec::ZipMethod::Deflate), 2);
        fixed.set(central_record::DOS_TIME, record.header.dos_time, 4);
        fixed.set(central_record::CRC, record.crc, 4);
        fixed.set(central_record::COMPRESSED_SIZE, classic(record.compressed_size, large_compressed), 4);
        fixed.set(central_record::UNCOMPRESSED_SIZE, classic(record.uncompressed_size, large_size), 4);
        fixed.set(central_record::NAME_SIZE, static_cast<std::uint64_t>(record.name_size), 2);
        fixed.set(central_record::EXTRA_SIZE,
                  values.isEmpty() ? 0 : EXTRA_HEADER_SIZE + static_cast<std::uint64_t>(values.size()), 2);
        fixed.set(central_record::EXTERNAL_ATTRIBUTES, record.header.external_attributes, 4);
        fixed.set(central_record::LOCAL_OFFSET, classic(record.local_offset, large_offset), 4);
        fixed.append_to(directory);
        directory.append(names_.constData() + record.name_offset, record.name_size);
        if (!values.isEmpty()) {
            put(directory, ZIP64_EXTRA_FIELD, 2);
            put(directory, static_cast<std::uint64_t>(values.size()), 2);
            directory += values;
        }
    }
    return directory;
}

void ZipArchive::close()
{
    // Read before the directory is written, as it is where the directory will start;
    // central_directory only builds bytes in memory.
    const std::uint64_t directory_offset = output_.position();
    bool zip64 = false;
    const QByteArray directory = central_directory(zip64);
    const auto entries = static_cast<std::uint64_t>(records_.size());
    const auto directory_size = static_cast<std::uint64_t>(directory.size());
    // The count is compared with >= because 65,535 is itself the mark for a full field, so an
    // archive with exactly that many entries already needs the ZIP64 records.
    zip64 = zip64 || entries >= kFullCount || directory_offset > ZIP64_THRESHOLD || directory_size > ZIP64_THRESHOLD;
    QByteArray tail;
    if (zip64) {
        // The ZIP64 end record directly follows the directory: a directory of 200 bytes at
        // 3,000,000,000 puts it at 3,000,000,200. The write order below must keep to this, since
        // the locator stores the offset.
        const std::uint64_t end_offset = directory_offset + directory_size;
        Fixed<ZIP64_END_SIZE> end;
        end.set(0, ZIP64_END_SIGNATURE, 4);
        // Leaves out the signature and this field itself: 56 - 4 - 8 = 44.
        end.set(zip64_end::RECORD_SIZE, ZIP64_END_SIZE - zip64_end::RECORD_SIZE - 8, 8);  // the size after this field
        end.set(zip64_end::VERSION_MADE_BY, version_made_by(), 2);
        end.set(zip64_end::VERSION_NEEDED, VERSION_ZIP64, 2);
        end.set(zip64_end::DISK_ENTRIES, entries, 8);
        end.set(zip64_end::ENTRIES, entries, 8);
        end.set(zip64_end::DIRECTORY_SIZE, directory_size, 8);
        end.set(zip64_end::DIRECTORY_OFFSET, directory_offset, 8);
        end.append_to(tail);
        Fixed<ZIP64_LOCATOR_SIZE> locator;
        locator.set(0, ZIP64_LOCATOR_SIGNATURE, 4);
        locator.set(zip64_locator::END_OFFSET, end_offset, 8);
        locator.set(zip64_locator::DISKS, 1, 4);
        locator.append_to(tail);
    }
    // With ZIP64 records, the end record's full fields point to them.
    const std::uint64_t count = zip64 ? std::min(entries, kFullCount) : entries;
    // With 70,000 entries both counts here read 65,535 and the ZIP64 end record has the real
    // number. With 3 entries and one huge file the count stays 3.
    Fixed<END_RECORD_SIZE> end;
    end.set(0, END_SIGNATURE, 4);
    end.set(end_record::DISK_ENTRIES, count, 2);
    end.set(end_record::ENTRIES, count, 2);
    // Each of these two fields is full only when its own value is past the threshold; ZIP64
    // records that exist for another reason leave the real numbers here.
    end.set(end_record::DIRECTORY_SIZE, classic(directory_size, zip64 && directory_size > ZIP64_THRESHOLD), 4);
    end.set(end_record::DIRECTORY_OFFSET, classic(directory_offset, zip64 && directory_offset > ZIP64_THRESHOLD), 4);
    end.append_to(tail);

    output_.write(reinterpret_cast<const std::uint8_t*>(directory.constData()),
                  static_cast<std::size_t>(directory.size()));
    output_.write(reinterpret_cast<const std::uint8_t*>(tail.constData()), static_cast<std::size_t>(tail.size()));
    // Must come before the close, while the descriptor can still take what output_ holds back.
    output_.flush();
    const int fd = fd_;
    // Given up before the close, so that the destructor does not close the descriptor a second
    // time when a failed close throws.
    fd_ = -1;
    if (close_descriptor(fd) != 0)
        throw_file_system_error(errno, part_);
}

}  // namespace zip_service
