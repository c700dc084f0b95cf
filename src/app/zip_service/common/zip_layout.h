#pragma once

// The ZIP format's fixed layout, for the writer, the reader and content detection alike: the
// records' signatures and fixed sizes, where each record's fields stand, and the values and
// flags both sides use.

#include <cstddef>
#include <cstdint>

namespace zip_service::zip_layout {

// The MS-DOS folder bit of the external attributes. The writer sets it for readers that look
// at it; our reader does not, as a name that ends in "/" is what makes an entry a folder.
inline constexpr std::uint32_t DOS_FOLDER_ATTRIBUTE = 0x10;

inline constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
inline constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
inline constexpr std::uint32_t DIGITAL_SIGNATURE = 0x05054b50;
inline constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
inline constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
inline constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;

// The records without their variable parts (names, extra fields, comments).
inline constexpr std::size_t LOCAL_FIXED_SIZE = 30;
inline constexpr std::size_t CENTRAL_FIXED_SIZE = 46;
inline constexpr std::size_t END_RECORD_SIZE = 22;
inline constexpr std::size_t ZIP64_END_SIZE = 56;
inline constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
// The archive comment, the last part of the end record, is at most this long.
inline constexpr std::size_t LONGEST_COMMENT = 65535;

// Where the fields of each record's fixed part start; each field's width is in its name's
// comment where it is not the obvious 2 or 4 bytes.
namespace local_header {
inline constexpr std::size_t VERSION_NEEDED = 4;
inline constexpr std::size_t FLAGS = 6;
inline constexpr std::size_t METHOD = 8;
inline constexpr std::size_t DOS_TIME = 10;  // 4 bytes: the time in the low half, the date in the high half
inline constexpr std::size_t CRC = 14;
inline constexpr std::size_t COMPRESSED_SIZE = 18;
inline constexpr std::size_t UNCOMPRESSED_SIZE = 22;
inline constexpr std::size_t NAME_SIZE = 26;
inline constexpr std::size_t EXTRA_SIZE = 28;
}  // namespace local_header

namespace central_record {
inline constexpr std::size_t VERSION_MADE_BY = 4;
inline constexpr std::size_t VERSION_NEEDED = 6;
inline constexpr std::size_t FLAGS = 8;
inline constexpr std::size_t METHOD = 10;
inline constexpr std::size_t DOS_TIME = 12;  // 4 bytes, as in the local header
inline constexpr std::size_t CRC = 16;
inline constexpr std::size_t COMPRESSED_SIZE = 20;
inline constexpr std::size_t UNCOMPRESSED_SIZE = 24;
inline constexpr std::size_t NAME_SIZE = 28;
inline constexpr std::size_t EXTRA_SIZE = 30;
inline constexpr std::size_t COMMENT_SIZE = 32;
inline constexpr std::size_t DISK = 34;
inline constexpr std::size_t INTERNAL_ATTRIBUTES = 36;
inline constexpr std::size_t EXTERNAL_ATTRIBUTES = 38;
inline constexpr std::size_t LOCAL_OFFSET = 42;
}  // namespace central_record

namespace end_record {
inline constexpr std::size_t DISK = 4;
inline constexpr std::size_t DIRECTORY_DISK = 6;
inline constexpr std::size_t DISK_ENTRIES = 8;
inline constexpr std::size_t ENTRIES = 10;
inline constexpr std::size_t DIRECTORY_SIZE = 12;
inline constexpr std::size_t DIRECTORY_OFFSET = 16;
inline constexpr std::size_t COMMENT_SIZE = 20;
}  // namespace end_record

// The disk numbers are 4 bytes wide, every field from DISK_ENTRIES on 8 bytes.
namespace zip64_end {
inline constexpr std::size_t RECORD_SIZE = 4;  // 8 bytes: the record's size after this field
inline constexpr std::size_t VERSION_MADE_BY = 12;
inline constexpr std::size_t VERSION_NEEDED = 14;
inline constexpr std::size_t DISK = 16;
inline constexpr std::size_t DIRECTORY_DISK = 20;
inline constexpr std::size_t DISK_ENTRIES = 24;
inline constexpr std::size_t ENTRIES = 32;
inline constexpr std::size_t DIRECTORY_SIZE = 40;
inline constexpr std::size_t DIRECTORY_OFFSET = 48;
}  // namespace zip64_end

namespace zip64_locator {
inline constexpr std::size_t END_DISK = 4;
inline constexpr std::size_t END_OFFSET = 8;  // 8 bytes
inline constexpr std::size_t DISKS = 16;
}  // namespace zip64_locator

// The digital signature record: its signature and its data's size, then the data.
inline constexpr std::size_t DIGITAL_SIGNATURE_FIXED_SIZE = 6;
namespace digital_signature {
inline constexpr std::size_t DATA_SIZE = 4;
}  // namespace digital_signature

// An extra field: its id and its data's size, then the data.
inline constexpr std::size_t EXTRA_HEADER_SIZE = 4;
namespace extra_field {
inline constexpr std::size_t ID = 0;
inline constexpr std::size_t DATA_SIZE = 2;
}  // namespace extra_field

// A local header's ZIP64 field holds both sizes whenever it is there, and then both classic
// size fields are full (APPNOTE 4.5.3); a directory record's holds only the values whose
// classic fields are full, in the order of the fields below.
inline constexpr std::size_t LOCAL_ZIP64_DATA_SIZE = 16;
namespace local_zip64 {
inline constexpr std::size_t UNCOMPRESSED_SIZE = 0;  // 8 bytes each
inline constexpr std::size_t COMPRESSED_SIZE = 8;
}  // namespace local_zip64

// The version needed to extract: Deflate, and ZIP64 fields.
inline constexpr std::uint16_t VERSION_DEFLATE = 20;
inline constexpr std::uint16_t VERSION_ZIP64 = 45;

// A classic field holding this says "see the ZIP64 extra field".
inline constexpr std::uint32_t FULL_32 = 0xFFFFFFFF;
inline constexpr std::uint16_t FULL_16 = 0xFFFF;
inline constexpr std::uint16_t ZIP64_EXTRA_FIELD = 0x0001;
// General-purpose flag: the CRC and sizes follow the data in a data descriptor, so the local
// header may hold zeros for them.
inline constexpr std::uint16_t FLAG_DATA_DESCRIPTOR = 0x0008;
// General-purpose flag: the name (and comment) are UTF-8.
inline constexpr std::uint16_t FLAG_UTF8_NAME = 0x0800;

}  // namespace zip_service::zip_layout
