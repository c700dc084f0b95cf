#pragma once

// mzip list's table: a header, one line per entry and a totals line, as unzip -l and 7z l
// print them.

#include "zip_service/contents.h"

#include <QByteArray>

#include <cstdint>

namespace mzip {

class Listing {
public:
    explicit Listing(bool long_form) : long_form_(long_form) {}

    QByteArray header() const;
    // The entry's line; the entry counts towards the totals.
    QByteArray line(const zip_service::ArchiveEntry& entry);
    QByteArray totals() const;

private:
    bool long_form_;
    std::uint64_t files_ = 0;
    std::uint64_t folders_ = 0;
    std::uint64_t others_ = 0;  // links and special files: listed, refused by extraction
    std::uint64_t bytes_ = 0;
    std::uint64_t compressed_bytes_ = 0;
    bool compressed_known_ = false;
};

// A name on one line: a backslash, control characters and bytes that are not UTF-8 are
// written as escapes (\\, \ooo), the rest as UTF-8.
QByteArray shown_name(const QString& name);

}  // namespace mzip
