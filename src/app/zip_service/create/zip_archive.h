#pragma once

// One ZIP archive being written into the part file: each entry's local header and Deflate
// data, then the central directory and the end records. ZIP64 fields start at 2,147,483,647
// bytes, not at 4 GiB: readers that take sizes and offsets for signed 32-bit numbers are
// common. A streamed entry's CRC and compressed size are known only after its data; the part
// file is seekable, so they are written into its local header then, and the header stands
// complete, without a data descriptor, as readers that go through an archive from its front
// read it best. The descriptor is closed on every path.

#include "create/file_sink.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zip_service {

// Past this, a size or an offset goes into a ZIP64 field, and the archive gets ZIP64 end records.
inline constexpr std::uint64_t ZIP64_THRESHOLD = 2147483647;
// The Deflate level of every entry, whoever compresses it.
inline constexpr int ZIP_LEVEL = 6;

// What an entry's headers say besides its data's sizes and CRC.
struct ZipEntryHeader {
    std::uint16_t flags = 0;
    std::uint32_t dos_time = 0;  // MS-DOS time in the low half, date in the high half
    std::uint32_t external_attributes = 0;
};

// An entry's data as Deflate compressed it.
struct ZipEntryData {
    const std::uint8_t* deflated = nullptr;
    std::size_t deflated_size = 0;
    std::uint64_t size = 0;  // before compression
    std::uint32_t crc = 0;
};

class ZipArchive {
public:
    // Takes ownership of the part file's descriptor; the file is new and empty.
    ZipArchive(int fd, const QString& part);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // An entry whose data is compressed already: its local header is complete at once.
    void add_entry(const QByteArray& name, const ZipEntryHeader& header, const ZipEntryData& data);

    // An entry whose Deflate data follows through write. zip64: ZIP64 sizes in the local
    // header, for a file that may pass 2,147,483,647 bytes once compressed.
    void open_entry(const QByteArray& name, const ZipEntryHeader& header, bool zip64);
    void write(const std::uint8_t* data, std::size_t size);
    // Ends the open entry, whose data had this size and CRC before compression.
    void close_entry(std::uint64_t size, std::uint32_t crc);

    // Writes the central directory and the end records, then closes the file.
    void close();

private:
    // What the central directory says of one entry.
    struct Record {
        qsizetype name_offset = 0;
        qsizetype name_size = 0;
        ZipEntryHeader header;
        bool local_zip64 = false;
        std::uint32_t crc = 0;
        std::uint64_t compressed_size = 0;
        std::uint64_t uncompressed_size = 0;
        std::uint64_t local_offset = 0;
        std::uint64_t data_offset = 0;
    };

    // Writes the entry's local header and starts its record.
    void start_entry(const QByteArray& name, const ZipEntryHeader& header, bool zip64, std::uint32_t crc,
                     std::uint64_t compressed_size, std::uint64_t uncompressed_size);
    QByteArray central_directory(bool& needs_zip64) const;
    void close_file();

    QString part_;
    int fd_;
    FileSink output_;
    QByteArray names_;
    std::vector<Record> records_;
};

}  // namespace zip_service
