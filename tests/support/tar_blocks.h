#pragma once

// TAR archives put together block by block, for headers that well-behaved writers do not
// make: unknown types, sizes in base-256 or in pax records, long chains of extension headers,
// volume labels.

#include <QByteArray>

#include <cstdint>

namespace test_support {

// Writes text into a header field of length bytes, the rest of the field zeros.
inline void tar_field(QByteArray& block, qsizetype offset, qsizetype length, const QByteArray& text)
{
    const QByteArray value = text.left(length) + QByteArray(length - qMin(length, text.size()), '\0');
    block.replace(offset, length, value);
}

// The block with its header checksum filled in.
inline QByteArray tar_checksummed(QByteArray block)
{
    tar_field(block, 148, 8, "        ");
    unsigned sum = 0;
    for (const char byte : block)
        sum += static_cast<unsigned char>(byte);
    tar_field(block, 148, 8, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    return block;
}

// A ustar header block with its checksum; size_field replaces the octal size when given.
inline QByteArray tar_header(const QByteArray& name, char type, std::uint64_t size, const QByteArray& size_field = {})
{
    QByteArray block(512, '\0');
    tar_field(block, 0, 100, name);
    tar_field(block, 100, 8, "0000644");
    tar_field(block, 108, 8, "0000000");
    tar_field(block, 116, 8, "0000000");
    tar_field(block, 124, 12,
              size_field.isEmpty() ? QByteArray::number(static_cast<qulonglong>(size), 8).rightJustified(11, '0')
                                   : size_field);
    tar_field(block, 136, 12, "14000000000");
    block[156] = type;
    tar_field(block, 257, 8,
              QByteArray("ustar\0"
                         "00",
                         8));
    return tar_checksummed(block);
}

// data padded with zeros to whole blocks.
inline QByteArray tar_padded(const QByteArray& data)
{
    return data + QByteArray((512 - data.size() % 512) % 512, '\0');
}

// A size field in base-256.
inline QByteArray tar_base256(std::uint64_t value)
{
    QByteArray field(12, '\0');
    field[0] = static_cast<char>(0x80);
    for (int i = 11; i > 0 && value > 0; --i, value >>= 8)
        field[i] = static_cast<char>(value & 0xFF);
    return field;
}

// A pax extended header ('x') with its records, "key=value" each.
inline QByteArray tar_pax(const QList<QByteArray>& records)
{
    QByteArray body;
    for (const QByteArray& record : records) {
        const QByteArray text = ' ' + record + '\n';
        qsizetype length = text.size() + 1;
        while (QByteArray::number(length).size() + text.size() != length)
            ++length;
        body += QByteArray::number(length) + text;
    }
    return tar_header("PaxHeaders/entry", 'x', static_cast<std::uint64_t>(body.size())) + tar_padded(body);
}

// A file member: header and padded data.
inline QByteArray tar_member(const QByteArray& name, char type, const QByteArray& data,
                             const QByteArray& size_field = {})
{
    return tar_header(name, type, static_cast<std::uint64_t>(data.size()), size_field) + tar_padded(data);
}

// The two end blocks.
inline QByteArray tar_end()
{
    return QByteArray(1024, '\0');
}

}  // namespace test_support
