/*
 * Builds the header bytes that precede one TAR entry's data. tar_entry_headers first collects text
 * records for values the fixed ustar fields cannot hold, plus the time, and then lays out three
 * parts in one zeroed buffer: a header announcing the records, the padded records, and the entry's
 * own header. put_ustar_block fills both headers and puts a harmless substitute wherever a record
 * has the real value. The tests that add a record and those that choose a substitute share the
 * same limits, so they must change together.
 */
#include "create/pax_header.h"

#include "common/tar_layout.h"
#include "create/source_list.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace zip_service {

namespace {

// The largest values that fit the 8-byte and 12-byte number fields, whose last byte is kept for
// the NUL: 2,097,151 for an owner id, and one byte less than 8 GiB for a size.
constexpr std::int64_t kMaxOctal7 = 07777777;  // 8 to the 7th power, less one
constexpr std::int64_t kMaxOctal11 = 077777777777LL;  // 8 to the 11th power, less one

// Every entry has its headers built, so they are written in place, without a string per field.
qsizetype decimal_size(std::size_t value)
{
    qsizetype digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// "<length> <key>=<value>\n", the length counting itself.
void add_record(QByteArray& records, QByteArrayView key, QByteArrayView value)
{
    // Everything but the length's own digits: the blank, the key, "=", the value and the newline.
    const qsizetype rest = 1 + key.size() + 1 + value.size() + 1;
    qsizetype length = rest + 1;
    // Adding digits can make the number itself longer, so this repeats until the length agrees
    // with itself. With key mtime and value 1700000000.5, rest is 20: 21 becomes 22, which has two
    // digits and stays. With a rest of 98, 99 becomes 100 and then 101.
    while (decimal_size(static_cast<std::size_t>(length)) + rest != length)
        length = decimal_size(static_cast<std::size_t>(length)) + rest;
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, length).ptr;
    records.append(digits, end - digits).append(' ').append(key).append('=').append(value).append('\n');
}

void add_number_record(QByteArray& records, QByteArrayView key, std::int64_t value)
{
    // The longest 64-bit decimal takes 20 characters with its sign, so the conversion always fits.
    // to_chars writes no NUL, hence the length taken from end.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    add_record(records, key, QByteArrayView(digits, end - digits));
}

// The field shows what it can of bytes that a record carries in full: their first bytes,
// anything outside ASCII as "_".
void put_ascii(char* field, qsizetype width, QByteArrayView bytes)
{
    // Bytes are counted, not characters: a Korean syllable of three UTF-8 bytes shows as "___". A
    // value that fills the field gets no NUL after it.
    const qsizetype count = std::min(width, bytes.size());
    for (qsizetype i = 0; i < count; ++i)
        field[i] = static_cast<unsigned char>(bytes[i]) < 0x80 ? bytes[i] : '_';
}

// Octal digits filling the field but its last byte, which stays NUL.
void put_octal(char* field, std::size_t width, std::int64_t value)
{
    // The value must be non-negative and fit width - 1 digits, as excess digits would be cut from
    // the low end. Mode 0644 in 8 bytes gives a pad of 4 and the text "0000644"; the NUL after it
    // is the one already in the zeroed block.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value, 8).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    const std::size_t pad = width - 1 > count ? width - 1 - count : 0;
    std::memset(field, '0', pad);
    std::memcpy(field + pad, digits, std::min(count, width - 1));
}

// The views own nothing, so the bytes behind them must outlive the call to put_ustar_block.
struct UstarFields {
    QByteArrayView name_prefix {};  // shown before name in the name field
    QByteArrayView name {};
    char type = '0';
    QByteArrayView link_name {};
    std::uint32_t mode = 0;
    std::int64_t uid = 0;
    std::int64_t gid = 0;
    QByteArrayView uname {};
    QByteArrayView gname {};
    std::int64_t size = 0;
    std::int64_t mtime = 0;
};

void put_ascii(char* h, TarField field, QByteArrayView bytes)
{
    put_ascii(h + field.offset, static_cast<qsizetype>(field.length), bytes);
}

void put_octal(char* h, TarField field, std::int64_t value)
{
    put_octal(h + field.offset, field.length, value);
}

// Fills a block of 512 zero bytes.
void put_ustar_block(char* h, const UstarFields& fields)
{
    using namespace ustar;
    put_ascii(h, NAME, fields.name_prefix);
    // The name gets only the room the prefix leaves, so the prefix must be no longer than the
    // field.
    put_ascii(h + fields.name_prefix.size(), static_cast<qsizetype>(NAME.length) - fields.name_prefix.size(),
              fields.name);
    // The mask drops the file type bits that a platform's mode carries; the type has its own
    // field.
    put_octal(h, MODE, fields.mode & 07777);
    // Ids out of range show as 0 here, and tar_entry_headers adds a record with the real number.
    put_octal(h, UID, fields.uid <= kMaxOctal7 && fields.uid >= 0 ? fields.uid : 0);
    put_octal(h, GID, fields.gid <= kMaxOctal7 && fields.gid >= 0 ? fields.gid : 0);
    put_octal(h, SIZE, fields.size <= kMaxOctal11 ? fields.size : 0);
    // Times before 1970 become 0 here; the mtime record keeps the real one.
    put_octal(h, MTIME, std::clamp<std::int64_t>(fields.mtime, 0, kMaxOctal11));
    h[TYPE.offset] = fields.type;
    put_ascii(h, LINK_NAME, fields.link_name);
    // The literal is split because "\000" in one piece would be a single NUL instead of a NUL
    // followed by two zero digits.
    std::memcpy(h + MAGIC.offset,
                "ustar\0"
                "00",
                MAGIC.length);
    put_ascii(h, UNAME, fields.uname);
    put_ascii(h, GNAME, fields.gname);
    put_octal(h, DEV_MAJOR, 0);
    put_octal(h, DEV_MINOR, 0);
    // The checksum counts its own field as blanks, then holds six digits, a NUL and a blank.
    std::memset(h + CHECKSUM.offset, ' ', CHECKSUM.length);
    // This must come after all other fields are set. The sum is at most 512 * 255 = 130,560, which
    // is 377000 in octal and so fits six digits.
    unsigned sum = 0;
    for (std::size_t i = 0; i < TAR_BLOCK_SIZE; ++i)
        sum += static_cast<unsigned char>(h[i]);
    put_octal(h + CHECKSUM.offset, CHECKSUM.length - 1, sum);
    h[CHECKSUM.offset + 6] = '\0';
    h[CHECKSUM.offset + 7] = ' ';
}

}  // namespace

std::string pax_time(std::int64_t seconds, long nanoseconds)
{
    // The fraction is added to the signed seconds, so -1 second and 500,000,000 nanoseconds give
    // "-0.5".
    const double value = static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string decimal(text, result.ptr);
    if (decimal.find('.') == std::string::npos)
        decimal += ".0";
    return decimal;
}

QByteArray tar_entry_headers(const TarHeaderFields& fields)
{
    QByteArray records;
    records.reserve(64);
    // hdrcharset first: it tells how to read the records that follow.
    if (!fields.name_is_utf8 || (fields.type == TarEntryType::HardLink && !fields.link_is_utf8))
        add_record(records, "hdrcharset", "BINARY");
    constexpr auto kNameLength = static_cast<qsizetype>(ustar::NAME.length);
    constexpr auto kOwnerLength = static_cast<qsizetype>(ustar::UNAME.length);
    // A name of exactly the field's length in plain ASCII still needs no record; one byte more, or
    // any byte outside ASCII, does.
    if (!is_ascii(fields.name) || fields.name.size() > kNameLength)
        add_record(records, "path", fields.name);
    if (fields.type == TarEntryType::HardLink && (!is_ascii(fields.link_name) || fields.link_name.size() > kNameLength))
        add_record(records, "linkpath", fields.link_name);
    const std::string mtime = pax_time(fields.mtime, fields.mtime_nsec);
    add_record(records, "mtime", QByteArrayView(mtime.data(), static_cast<qsizetype>(mtime.size())));
    if (!is_ascii(fields.uname) || fields.uname.size() > kOwnerLength)
        add_record(records, "uname", fields.uname);
    if (!is_ascii(fields.gname) || fields.gname.size() > kOwnerLength)
        add_record(records, "gname", fields.gname);
    if (fields.uid > kMaxOctal7 || fields.uid < 0)
        add_number_record(records, "uid", fields.uid);
    if (fields.gid > kMaxOctal7 || fields.gid < 0)
        add_number_record(records, "gid", fields.gid);
    if (fields.size > kMaxOctal11)
        add_number_record(records, "size", fields.size);

    // Trailing slashes go first, or a directory would have an empty base: "docs/sub/" gives "sub".
    // Without a slash lastIndexOf returns -1, and the slice starts at 0 and keeps the whole name.
    QByteArrayView base = fields.name;
    while (base.endsWith('/'))
        base.chop(1);
    base = base.sliced(base.lastIndexOf('/') + 1);
    constexpr auto kBlock = static_cast<qsizetype>(TAR_BLOCK_SIZE);
    const auto padded = static_cast<qsizetype>(tar_padded_size(static_cast<std::uint64_t>(records.size())));
    // The zero fill matters twice: put_ustar_block relies on it for unused bytes and NULs, and it
    // pads the records to a whole block. Records of 22 bytes give 512 + 512 + 512 = 1,536 bytes.
    QByteArray headers(kBlock + padded + kBlock, '\0');
    // The size here counts the records without their padding, so a reader knows where the last one
    // ends.
    put_ustar_block(headers.data(),
                    {.name_prefix = "./PaxHeaders/",
                     .name = base,
                     .type = 'x',
                     .mode = 0644,
                     .size = records.size(),
                     .mtime = fields.mtime});
    std::memcpy(headers.data() + kBlock, records.constData(), static_cast<std::size_t>(records.size()));
    // The records apply to the header that follows them, so the entry's own comes last.
    // Directories and hard links get size 0, as a reader would otherwise take the next entry's
    // bytes for their data.
    put_ustar_block(headers.data() + kBlock + padded,
                    {.name = fields.name,
                     .type = static_cast<char>(fields.type),
                     .link_name = fields.link_name,
                     .mode = fields.mode,
                     .uid = fields.uid,
                     .gid = fields.gid,
                     .uname = fields.uname,
                     .gname = fields.gname,
                     .size = fields.type == TarEntryType::Regular ? fields.size : 0,
                     .mtime = fields.mtime});
    return headers;
}

}  // namespace zip_service
