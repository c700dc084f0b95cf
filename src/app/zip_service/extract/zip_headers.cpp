/*
 * Reads a local header from the file and compares it with the entry's directory record. The header
 * read first gives the offsets and lengths by which its name and extra field are then fetched.
 * Full 32-bit sizes are replaced from the ZIP64 extra field before the comparison.
 */
#include "extract/zip_headers.h"

#include "common/zip_layout.h"
#include "zip_service/codec/little_endian.h"

namespace zip_service {

using namespace zip_layout;

// The result is a view into extra, so the caller's bytes must outlive it.
std::optional<QByteArrayView> find_extra_field(QByteArrayView extra, std::uint16_t id)
{
    constexpr auto header = static_cast<qsizetype>(EXTRA_HEADER_SIZE);
    for (qsizetype at = 0; at + header <= extra.size();) {
        const auto* field = reinterpret_cast<const unsigned char*>(extra.data() + at);
        const qsizetype size = read_le16(field + extra_field::DATA_SIZE);
        // A field that claims more bytes than remain ends the search, so no view reaches past the
        // list.
        if (at + header + size > extra.size())
            break;
        if (read_le16(field + extra_field::ID) == id)
            return extra.sliced(at + header, size);
        at += header + size;
    }
    return std::nullopt;
}

std::uint64_t Zip64Values::take(std::uint64_t classic)
{
    // The position moves only when a value is taken, so calls must follow the field's order: with
    // sizes 1000 and full, the first call returns 1000 and the second reads bytes 0 to 7.
    if (classic != FULL_32 || !field_ || at_ + 8 > field_->size())
        return classic;
    const std::uint64_t value = read_le64(reinterpret_cast<const unsigned char*>(field_->data()) + at_);
    at_ += 8;
    return value;
}

std::uint64_t LocalHeader::data() const
{
    return at + LOCAL_FIXED_SIZE + name_size + extra_size;
}

std::optional<LocalHeader> read_local_header(FileWindow& file, std::uint64_t at)
{
    unsigned char header[LOCAL_FIXED_SIZE];
    if (!file.read(at, header, sizeof header) || read_le32(header) != LOCAL_SIGNATURE)
        return std::nullopt;
    LocalHeader local;
    local.at = at;
    local.flags = read_le16(header + local_header::FLAGS);
    local.method = read_le16(header + local_header::METHOD);
    local.crc = read_le32(header + local_header::CRC);
    local.compressed_size = read_le32(header + local_header::COMPRESSED_SIZE);
    local.uncompressed_size = read_le32(header + local_header::UNCOMPRESSED_SIZE);
    local.name_size = read_le16(header + local_header::NAME_SIZE);
    local.extra_size = read_le16(header + local_header::EXTRA_SIZE);
    return local;
}

bool local_header_describes(FileWindow& file, const LocalHeader& local, const ZipEntryInfo& entry)
{
    QByteArray name(local.name_size, Qt::Uninitialized);
    QByteArray extra(local.extra_size, Qt::Uninitialized);
    if (!file.read(local.at + LOCAL_FIXED_SIZE, name.data(), local.name_size) ||
        !file.read(local.at + LOCAL_FIXED_SIZE + local.name_size, extra.data(), local.extra_size))
        return false;
    // raw_name stops at its first NUL, so this name is cut the same way; name_size keeps the
    // stored length for offsets.
    const qsizetype nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    if (name != entry.raw_name || local.method != entry.method)
        return false;
    // With a descriptor flag on either side, the sizes and CRC here may be zero, so name and
    // method decide alone.
    if ((local.flags | entry.flags) & FLAG_DATA_DESCRIPTOR)
        return true;
    // A local ZIP64 field holds both sizes whenever it is there; a writer that gives only
    // the full one is read as the directory's field is.
    std::uint64_t uncompressed = local.uncompressed_size;
    std::uint64_t compressed = local.compressed_size;
    const std::optional<QByteArrayView> field = find_extra_field(extra, ZIP64_EXTRA_FIELD);
    // With room for both sizes, each has a fixed place, even when only the compressed one is full.
    if (field && field->size() >= static_cast<qsizetype>(LOCAL_ZIP64_DATA_SIZE)) {
        const auto* values = reinterpret_cast<const unsigned char*>(field->data());
        if (uncompressed == FULL_32)
            uncompressed = read_le64(values + local_zip64::UNCOMPRESSED_SIZE);
        if (compressed == FULL_32)
            compressed = read_le64(values + local_zip64::COMPRESSED_SIZE);
    } else {
        // A shorter field is read in sequence: with 8 bytes and both sizes full, uncompressed
        // takes them and compressed stays as stored.
        Zip64Values values(field);
        uncompressed = values.take(uncompressed);
        compressed = values.take(compressed);
    }
    return local.crc == entry.crc && uncompressed == entry.uncompressed_size && compressed == entry.compressed_size;
}

}  // namespace zip_service
