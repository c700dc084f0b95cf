#pragma once

// What a ZIP entry's directory record and its local header say, and how each finds its ZIP64
// values. The reader holds one against the other where data in front of the archive leaves
// two places an entry could stand.

#include "common/file_window.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace zip_service {

struct ZipEntryInfo {
    std::uint64_t index = 0;  // in directory order
    QByteArray raw_name;  // as stored, up to its first NUL
    QByteArray extra;  // the central directory's extra field
    std::uint16_t flags = 0;
    std::uint16_t local_flags = 0;  // the local header's flags: encryption may be marked only there
    std::uint16_t method = 0;
    std::uint32_t dos_time = 0;  // MS-DOS time in the low half, date in the high half
    std::uint32_t external_attributes = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
};

// The data of the first extra field with this id; nothing when there is none or the
// field list is cut short before it.
std::optional<QByteArrayView> find_extra_field(QByteArrayView extra, std::uint16_t id);

// The values of a directory record's ZIP64 field, taken in the field's fixed order for the
// classic fields that are full. A full classic field whose value the ZIP64 field does not
// hold is the value itself: Info-ZIP zip and bsdtar write an entry of exactly 4 GiB - 1 so,
// and unzip, 7-Zip and libarchive read it so.
class Zip64Values {
public:
    explicit Zip64Values(std::optional<QByteArrayView> field) : field_(field) { }

    std::uint64_t take(std::uint64_t classic);

private:
    std::optional<QByteArrayView> field_;
    qsizetype at_ = 0;
};

// The fixed part of a local header.
struct LocalHeader {
    std::uint64_t at = 0;  // where it starts
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;  // classic fields, as stored
    std::uint32_t uncompressed_size = 0;
    std::uint16_t name_size = 0;
    std::uint16_t extra_size = 0;

    // Where the entry's data starts.
    std::uint64_t data() const;
};

// The local header at `at`; nothing when none stands there or the file ends first.
std::optional<LocalHeader> read_local_header(FileWindow& file, std::uint64_t at);

// Whether the local header is the one the directory record describes: the same name and
// method, and the same CRC and sizes unless a data descriptor carries them.
bool local_header_describes(FileWindow& file, const LocalHeader& local, const ZipEntryInfo& entry);

}  // namespace zip_service
