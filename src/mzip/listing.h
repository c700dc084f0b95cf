#pragma once

// mzip list's table: a header, one line per entry and a totals line, as unzip -l and 7z l
// print them.

#include "zip_service/contents.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace mzip {

class Listing {
public:
    explicit Listing(bool long_form) : long_form_(long_form) { }

    QByteArray header() const;
    // The entry's line; the entry counts towards the totals.
    QByteArray line(const zip_service::ArchiveEntry& entry);
    QByteArray totals() const;

private:
    // The fields of one line in their columns; the long form's own only in the long form.
    struct Row {
        QByteArray type, mode, size, compressed, method, time, name;
    };
    QByteArray row(const Row& fields) const;

    bool long_form_;
    std::uint64_t files_ = 0;
    std::uint64_t folders_ = 0;
    std::uint64_t others_ = 0;  // links and special files: listed, refused by extraction
    std::uint64_t bytes_ = 0;
    std::optional<std::uint64_t> compressed_bytes_;  // where any entry recorded one
};

// A name on one line: a backslash, control characters and bytes that are not UTF-8 are
// written as escapes (\\, \ooo), the rest as UTF-8.
QByteArray shown_name(const QString& name);

}  // namespace mzip
