#include "formats/detect.h"

#include "common/descriptor.h"
#include "common/file_window.h"
#include "common/little_endian.h"

#include <vector>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace zip_service {

namespace {

constexpr int kBlockSize = 512;
constexpr std::uint64_t kEndRecordSize = 22;
constexpr std::uint64_t kLongestComment = 65535;
constexpr std::uint32_t kEndSignature = 0x06054b50;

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

std::optional<std::uint64_t> zip_end_record_offset(int fd, std::uint64_t size)
{
    if (size < kEndRecordSize)
        return std::nullopt;
    const std::uint64_t tail_length = std::min<std::uint64_t>(size, kEndRecordSize + kLongestComment);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tail_length));
    FileWindow file(fd, size, 0);
    if (!file.read(size - tail_length, tail.data(), tail.size()))
        return std::nullopt;
    const std::size_t last = tail.size() - kEndRecordSize;
    const auto signature_at = [&](std::size_t i) { return read_le32(tail.data() + i) == kEndSignature; };
    if (signature_at(last) && read_le16(tail.data() + last + 20) == 0)
        return size - kEndRecordSize;
    for (std::size_t i = last + 1; i-- > 0;) {
        if (signature_at(i))
            return size - tail_length + i;
    }
    return std::nullopt;
}

bool _is_zip_archive(const QString& archive_path)
{
    const int fd = open_for_reading(archive_path);
    if (fd < 0)
        return false;
    const std::int64_t size = file_size_of(fd);
    const bool found = size >= 0 && zip_end_record_offset(fd, static_cast<std::uint64_t>(size)).has_value();
    close_descriptor(fd);
    return found;
}

}  // namespace zip_service
