#pragma once

// The headers of one TAR entry in pax form: a pax extended header that always holds the
// mtime record (libarchive writes one only when a value needs it, and never a whole second
// as "N.0"), then the ustar header. Values the ustar fields cannot hold go into records.

#include <QByteArray>

#include <cstdint>
#include <string>

namespace zip_service {

enum class TarEntryType : char { Regular = '0', HardLink = '1', Directory = '5' };

struct TarHeaderFields {
    QByteArray name;  // the entry name's bytes; a directory's ends with "/"
    bool name_is_utf8 = true;
    TarEntryType type = TarEntryType::Regular;
    QByteArray link_name;  // a hard link's target entry
    bool link_is_utf8 = true;
    std::uint32_t mode = 0;
    std::int64_t uid = 0;
    std::int64_t gid = 0;
    QByteArray uname;
    QByteArray gname;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    long mtime_nsec = 0;
};

// The time as the shortest decimal that reads back as the same double, always with a
// fraction: "1700000000.0", "1700000000.5".
std::string pax_time(std::int64_t seconds, long nanoseconds);

// The extended header and the ustar header, in whole 512-byte blocks.
QByteArray tar_entry_headers(const TarHeaderFields& fields);

}  // namespace zip_service
