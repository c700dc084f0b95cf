#include "formats/detect.h"

#include "zip_service/paths.h"
#include "extract/tar_input.h"
#include "extract/zip_directory.h"

#include <algorithm>

namespace zip_service {

namespace {

constexpr int kBlockSize = 512;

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
    return find_zip_end_record(archive_path).has_value();
}

bool _is_tar_archive(const QString& archive_path)
{
    return tar_compression(archive_path).has_value();
}

}  // namespace zip_service
