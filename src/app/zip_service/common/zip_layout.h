#pragma once

// The ZIP format's fixed layout, for the writer, the reader and content detection alike: the
// records' signatures and fixed sizes, and the fields and flags both sides use.

#include <cstddef>
#include <cstdint>

namespace zip_service::zip_layout {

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
