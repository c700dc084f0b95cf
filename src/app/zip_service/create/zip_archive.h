#pragma once

// One ZIP archive being written into the part file. minizip writes each entry's local
// header and its pre-compressed (raw) data; the central directory and the end records are
// written here, because their ZIP64 fields start at 2,147,483,647 bytes (readers that take
// sizes and offsets for signed 32-bit numbers are common), where minizip starts them at
// 4 GiB. Closed on every path.

#include <QByteArray>
#include <QString>

#include "common/minizip_file.h"

#include <minizip/zip.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace zip_service {

// Version 4.5 (the ZIP64 version), made on Windows (0) or on Unix (3), in every header.
constexpr std::uint16_t ZIP_VERSION_MADE_BY =
#ifdef _WIN32
    (0u << 8) | 45u;
#else
    (3u << 8) | 45u;
#endif

// Past this, a size or an offset goes into a ZIP64 field, and the archive gets ZIP64 end records.
inline constexpr std::uint64_t kZip64Threshold = 2147483647;
// The Deflate level of every entry, whoever compresses it.
inline constexpr int kZipLevel = 6;

class ZipArchive {
public:
    // Takes ownership of the part file's descriptor.
    ZipArchive(int fd, const QString& part);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Starts an entry: Deflate at level 6, raw when the data given is Deflate already.
    // zip64: ZIP64 sizes in the local header, for a file that may pass 2,147,483,647 bytes.
    void open_entry(const QByteArray& name, std::uint16_t flags, const zip_fileinfo& info, bool zip64, bool raw);
    void write(const void* data, std::size_t size);
    // Ends an entry whose raw data had this size and CRC before compression.
    void close_raw_entry(std::uint64_t size, std::uint32_t crc);
    // Ends an entry that minizip compressed itself.
    void close_entry();

    // Writes the central directory and the end records, then closes the file.
    void close();

private:
    // What the central directory says of one entry.
    struct Record {
        qsizetype name_offset = 0;
        qsizetype name_size = 0;
        std::uint16_t flags = 0;
        bool local_zip64 = false;
        std::uint32_t dos_time = 0;
        std::uint32_t external_attributes = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed_size = 0;
        std::uint64_t uncompressed_size = 0;
        std::uint64_t local_offset = 0;
        std::uint64_t data_offset = 0;
    };

    void check(int result);
    void finish_record(std::uint64_t size, std::uint32_t crc);
    QByteArray central_directory(bool& needs_zip64) const;

    QString part_;
    MinizipFile output_;
    zipFile handle_ = nullptr;
    QByteArray names_;
    std::vector<Record> records_;
};

}  // namespace zip_service
