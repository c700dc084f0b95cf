#pragma once

// The TAR format's fixed layout, for the writer, the reader's header walk and content
// detection alike: 512-byte blocks, and the fields of a ustar header by offset and length.

#include <cstddef>
#include <cstdint>

namespace zip_service {

inline constexpr std::size_t TAR_BLOCK_SIZE = 512;

// A size rounded up to whole blocks.
constexpr std::uint64_t tar_padded_size(std::uint64_t size)
{
    return (size + TAR_BLOCK_SIZE - 1) / TAR_BLOCK_SIZE * TAR_BLOCK_SIZE;
}

struct TarField {
    std::size_t offset;
    std::size_t length;
};

// A number field as libarchive reads it, for every reader of ours that must see what it
// sees: base-256 (two's complement) when the first byte's high bit is set, else octal after
// leading spaces and tabs, with an optional "-", up to the first byte that is no digit;
// INT64_MAX or INT64_MIN past the range.
std::int64_t tar_number(const unsigned char* field, std::size_t length);

namespace ustar {

inline constexpr TarField NAME {0, 100};
inline constexpr TarField MODE {100, 8};
inline constexpr TarField UID {108, 8};
inline constexpr TarField GID {116, 8};
inline constexpr TarField SIZE {124, 12};
inline constexpr TarField MTIME {136, 12};
inline constexpr TarField CHECKSUM {148, 8};
inline constexpr TarField TYPE {156, 1};
inline constexpr TarField LINK_NAME {157, 100};
// The magic and the version: "ustar\0" "00" for POSIX, "ustar  \0" for old GNU headers.
inline constexpr TarField MAGIC {257, 8};
inline constexpr TarField UNAME {265, 32};
inline constexpr TarField GNAME {297, 32};
inline constexpr TarField DEV_MAJOR {329, 8};
inline constexpr TarField DEV_MINOR {337, 8};
// POSIX headers: the folder part of a long name, joined to the name with a "/".
inline constexpr TarField PREFIX {345, 155};
// Old GNU headers: the first sparse map entry, and the flag that extension blocks follow,
// each of which ends with its own such flag.
inline constexpr TarField GNU_SPARSE {386, 24};
inline constexpr TarField GNU_IS_EXTENDED {482, 1};
inline constexpr TarField SPARSE_BLOCK_IS_EXTENDED {504, 1};

}  // namespace ustar

}  // namespace zip_service
