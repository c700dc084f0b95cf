#include "formats/detect.h"

#include "zip_service/paths.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace zip_service {

namespace {

constexpr int kBlockSize = 512;
constexpr std::int64_t kEndRecordSize = 22;
constexpr std::int64_t kLongestComment = 65535;

std::uint16_t le16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

bool read_at(QFile& file, std::int64_t offset, std::int64_t length, QByteArray& out)
{
    if (offset < 0 || length < 0 || offset + length > file.size() || !file.seek(offset))
        return false;
    out = file.read(length);
    return out.size() == length;
}

std::optional<std::int64_t> end_record_in(QFile& file)
{
    const std::int64_t size = file.size();
    if (size < kEndRecordSize)
        return std::nullopt;
    const std::int64_t tail_length = std::min(size, kEndRecordSize + kLongestComment);
    QByteArray tail;
    if (!read_at(file, size - tail_length, tail_length, tail))
        return std::nullopt;
    const char* data = tail.constData();
    const std::int64_t last = tail_length - kEndRecordSize;
    if (std::memcmp(data + last, "PK\x05\x06", 4) == 0 && le16(data + last + 20) == 0)
        return size - kEndRecordSize;
    for (std::int64_t i = last; i >= 0; --i) {
        if (std::memcmp(data + i, "PK\x05\x06", 4) == 0)
            return size - tail_length + i;
    }
    return std::nullopt;
}

long long octal_field(const unsigned char* field, int length)
{
    int i = 0;
    while (i < length && (field[i] == ' ' || field[i] == 0))
        ++i;
    long long value = 0;
    bool any = false;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        value = value * 8 + (field[i] - '0');
        any = true;
    }
    return any ? value : -1;
}

}  // namespace

bool _is_tar_first_block(const unsigned char* block)
{
    if (std::all_of(block, block + kBlockSize, [](unsigned char byte) { return byte == 0; }))
        return true;
    const long long stored = octal_field(block + 148, 8);
    if (stored < 0)
        return false;
    long long unsigned_sum = 0;
    long long signed_sum = 0;
    for (int i = 0; i < kBlockSize; ++i) {
        const bool in_checksum = i >= 148 && i < 156;
        unsigned_sum += in_checksum ? ' ' : block[i];
        signed_sum += in_checksum ? ' ' : static_cast<signed char>(block[i]);
    }
    return stored == unsigned_sum || stored == signed_sum;
}

bool _is_zip_archive(const QString& archive_path)
{
    QFile file(archive_path);
    return file.open(QIODevice::ReadOnly) && end_record_in(file).has_value();
}

}  // namespace zip_service
