#include "create/pax_header.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace zip_service {

namespace {

constexpr int kBlock = 512;
constexpr std::int64_t kMaxOctal7 = 07777777;  // 8 to the 7th power, less one
constexpr std::int64_t kMaxOctal11 = 077777777777LL;  // 8 to the 11th power, less one

bool is_ascii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// "<length> <key>=<value>\n", the length counting itself.
void add_record(QByteArray& records, const char* key, const QByteArray& value)
{
    const qsizetype rest = 1 + static_cast<qsizetype>(std::strlen(key)) + 1 + value.size() + 1;
    qsizetype length = rest + 1;
    while (QByteArray::number(length).size() + rest != length)
        length = QByteArray::number(length).size() + rest;
    records += QByteArray::number(length) + ' ' + key + '=' + value + '\n';
}

void put_text(char* field, int width, const QByteArray& text)
{
    std::memcpy(field, text.constData(), static_cast<std::size_t>(std::min<qsizetype>(width, text.size())));
}

// Octal digits filling the field but its last byte, which stays NUL.
void put_octal(char* field, int width, std::int64_t value)
{
    const QByteArray digits = QByteArray::number(static_cast<qlonglong>(value), 8).rightJustified(width - 1, '0');
    std::memcpy(field, digits.constData(), static_cast<std::size_t>(width - 1));
}

QByteArray ustar_block(const QByteArray& name, char type, const QByteArray& link_name, std::uint32_t mode,
                       std::int64_t uid, std::int64_t gid, const QByteArray& uname, const QByteArray& gname,
                       std::int64_t size, std::int64_t mtime)
{
    QByteArray block(kBlock, '\0');
    char* h = block.data();
    put_text(h, 100, name);
    put_octal(h + 100, 8, mode & 07777);
    put_octal(h + 108, 8, uid <= kMaxOctal7 && uid >= 0 ? uid : 0);
    put_octal(h + 116, 8, gid <= kMaxOctal7 && gid >= 0 ? gid : 0);
    put_octal(h + 124, 12, size <= kMaxOctal11 ? size : 0);
    put_octal(h + 136, 12, std::clamp<std::int64_t>(mtime, 0, kMaxOctal11));
    h[156] = type;
    put_text(h + 157, 100, link_name);
    std::memcpy(h + 257,
                "ustar\0"
                "00",
                8);
    put_text(h + 265, 32, uname);
    put_text(h + 297, 32, gname);
    put_octal(h + 329, 8, 0);
    put_octal(h + 337, 8, 0);
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < kBlock; ++i)
        sum += static_cast<unsigned char>(h[i]);
    const QByteArray checksum = QByteArray::number(sum, 8).rightJustified(6, '0');
    std::memcpy(h + 148, checksum.constData(), 6);
    h[154] = '\0';
    return block;
}

// What the classic field can show of a name that a record carries: its ASCII bytes.
QByteArray ascii_stand_in(const QByteArray& bytes, int width)
{
    QByteArray shown;
    for (const char byte : bytes)
        shown += static_cast<unsigned char>(byte) < 0x80 ? byte : '_';
    return shown.left(width);
}

}  // namespace

std::string pax_time(std::int64_t seconds, long nanoseconds)
{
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
    // hdrcharset first: it tells how to read the records that follow.
    if (!fields.name_is_utf8 || (fields.type == TarEntryType::HardLink && !fields.link_is_utf8))
        add_record(records, "hdrcharset", "BINARY");
    if (!is_ascii(fields.name) || fields.name.size() > 100)
        add_record(records, "path", fields.name);
    if (fields.type == TarEntryType::HardLink && (!is_ascii(fields.link_name) || fields.link_name.size() > 100))
        add_record(records, "linkpath", fields.link_name);
    add_record(records, "mtime", QByteArray::fromStdString(pax_time(fields.mtime, fields.mtime_nsec)));
    if (!is_ascii(fields.uname) || fields.uname.size() > 32)
        add_record(records, "uname", fields.uname);
    if (!is_ascii(fields.gname) || fields.gname.size() > 32)
        add_record(records, "gname", fields.gname);
    if (fields.uid > kMaxOctal7 || fields.uid < 0)
        add_record(records, "uid", QByteArray::number(static_cast<qlonglong>(fields.uid)));
    if (fields.gid > kMaxOctal7 || fields.gid < 0)
        add_record(records, "gid", QByteArray::number(static_cast<qlonglong>(fields.gid)));
    if (fields.size > kMaxOctal11)
        add_record(records, "size", QByteArray::number(static_cast<qlonglong>(fields.size)));

    QByteArray base = fields.name;
    while (base.endsWith('/'))
        base.chop(1);
    base = base.mid(base.lastIndexOf('/') + 1);
    QByteArray headers = ustar_block(ascii_stand_in("./PaxHeaders/" + base, 100), 'x', {}, 0644, 0, 0, {}, {},
                                     records.size(), fields.mtime);
    headers += records;
    headers += QByteArray((kBlock - records.size() % kBlock) % kBlock, '\0');
    headers += ustar_block(ascii_stand_in(fields.name, 100), static_cast<char>(fields.type),
                           ascii_stand_in(fields.link_name, 100), fields.mode, fields.uid, fields.gid,
                           ascii_stand_in(fields.uname, 32), ascii_stand_in(fields.gname, 32),
                           fields.type == TarEntryType::Regular ? fields.size : 0, fields.mtime);
    return headers;
}

}  // namespace zip_service
