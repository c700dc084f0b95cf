#pragma once

// A ZIP archive read from its central directory alone: zlib's minizip walks the directory
// in its order (ZIP64 and comments of any length included) and gives every decision's
// input; a local header is only read to find where an entry's data starts. Each method's
// data is decoded by its own library and checked against the directory's CRC and size.

#include "zip_service/codec/byte_stream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace zip_service {

struct ZipEntryInfo {
    QByteArray raw_name;  // as stored, up to its first NUL
    QByteArray extra;  // the central directory's extra field
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t external_attributes = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
};

// The data of the first extra field with this id; nothing when there is none or the
// field list is cut short before it.
std::optional<QByteArrayView> find_extra_field(const QByteArray& extra, std::uint16_t id);

// Where an entry's data lies and how to decode it: found in directory order, opened when
// its turn to be decoded comes, so that entries waiting in line hold no decoder.
struct ZipContent {
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;

    // The data decoded and checked to its end; it reads the reader's descriptor at its own
    // offsets, so it may be read on another thread, while the reader lives.
    std::unique_ptr<codec::ByteSource> open() const;
};

class ZipReader {
public:
    // Raises ArchiveLibraryError when the archive or its directory cannot be read.
    explicit ZipReader(const QString& archive_path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::uint64_t entry_count() const { return count_; }

    // Moves to the next entry in directory order (the first on the first call); false after
    // the last. A damaged directory raises instead of ending the list early.
    bool next(ZipEntryInfo& info);

    // The current entry's content; only for the methods stored (0), Deflate (8), bzip2 (12)
    // and LZMA (14). Raises when its local header cannot be found.
    ZipContent locate();

    struct Input;

private:
    [[noreturn]] void fail(int code) const;
    std::uint64_t data_offset();

    QString path_;
    std::unique_ptr<Input> input_;
    void* handle_ = nullptr;
    std::uint64_t count_ = 0;
    bool started_ = false;
    ZipEntryInfo current_;
    std::uint64_t record_position_ = 0;
};

}  // namespace zip_service
