/*
 * Formats the table of mzip list as finished lines of text. The header, the entries and the totals
 * all pass through row, which alone sets the order and width of the columns and so keeps them
 * aligned. line also adds its entry to the counters that totals reads, so it has to run once per
 * entry, and totals after the last.
 */
#include "listing.h"

#include <QDateTime>

namespace mzip {

namespace {

// These are minimum widths: a longer value is not cut but pushes the rest of its line to the
// right.
constexpr int kSizeWidth = 12;
constexpr int kMethodWidth = 8;
constexpr int kTimeWidth = 16;  // yyyy-MM-dd HH:mm

QByteArray number(std::uint64_t value)
{
    return QByteArray::number(static_cast<qulonglong>(value));
}

// "1 file", "3 folders"
QByteArray counted(std::uint64_t count, const char* one, const char* many)
{
    return number(count) + ' ' + (count == 1 ? one : many);
}

}  // namespace

QByteArray shown_name(const QString& name)
{
    QByteArray line;
    const auto octal = [&line](unsigned byte) {
        line += '\\';
        line += QByteArray::number(byte, 8).rightJustified(3, '0');
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        // A low surrogate met here has no high one before it and stands for a byte that was not
        // UTF-8: 0xDCE9 gives 0xE9, written \351. Real pairs are consumed whole below.
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            octal(unit - 0xDC00u);
        } else if (unit < 0x20 || unit == 0x7F) {
            octal(unit);
        } else if (unit == u'\\') {
            // Doubled, so that a backslash in the name cannot be mistaken for the start of an
            // escape.
            line += "\\\\";
        } else {
            // Both halves of a surrogate pair are converted together, as neither has a UTF-8 form
            // alone; i then skips the second half.
            const qsizetype count = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            line += name.mid(i, count).toUtf8();
            i += count - 1;
        }
    }
    return line;
}

// Callers fill the long form's fields regardless; the short form drops them here. The name comes
// last because its length is unbounded.
QByteArray Listing::row(const Row& fields) const
{
    QByteArray line = fields.type;
    if (long_form_)
        line += ' ' + fields.mode.rightJustified(4);
    line += ' ' + fields.size.rightJustified(kSizeWidth);
    if (long_form_)
        line += ' ' + fields.compressed.rightJustified(kSizeWidth) + ' ' + fields.method.leftJustified(kMethodWidth);
    return line + ' ' + fields.time.leftJustified(kTimeWidth) + ' ' + fields.name + '\n';
}

QByteArray Listing::header() const
{
    const QByteArray size_rule(kSizeWidth, '-');
    return row({"T", "Mode", "Size", "Compressed", "Method", "Modified", "Name"}) +
        row({"-", "----", size_rule, size_rule, QByteArray(kMethodWidth, '-'), QByteArray(kTimeWidth, '-'), "----"});
}

QByteArray Listing::line(const zip_service::ArchiveEntry& entry)
{
    using Kind = zip_service::ArchiveEntry::Kind;
    const bool folder = entry.kind == Kind::Folder;
    const char type = folder ? 'd' : entry.kind == Kind::Link ? 'l' : entry.kind == Kind::Other ? '?' : '-';
    switch (entry.kind) {
    case Kind::File:
        ++files_;
        bytes_ += entry.size;
        break;
    case Kind::Folder:
        ++folders_;
        break;
    case Kind::Link:
    case Kind::Other:
        ++others_;
        break;
    }
    // A folder holds no data: it has no compressed size and no method.
    const bool compressed = entry.compressed_size && !folder;
    // The sum stays unset until an entry brings a compressed size, so totals can print "-" instead
    // of a misleading 0.
    if (compressed)
        compressed_bytes_ = compressed_bytes_.value_or(0) + *entry.compressed_size;
    // The values go by position and must follow the order of Row's fields. A mode of 420 is
    // printed in octal as 0644, and the time is in the local time zone.
    return row({
        QByteArray(1, type),
        entry.mode ? QByteArray::number(*entry.mode, 8).rightJustified(4, '0') : QByteArray("-"),
        number(entry.size),
        compressed ? number(*entry.compressed_size) : QByteArray("-"),
        folder ? QByteArray("-") : entry.method.toUtf8(),
        QDateTime::fromSecsSinceEpoch(entry.mtime).toString(QStringLiteral("yyyy-MM-dd HH:mm")).toUtf8(),
        shown_name(entry.name),
    });
}

QByteArray Listing::totals() const
{
    const QByteArray size_rule(kSizeWidth, '-');
    QByteArray counts = counted(files_, "file", "files") + ", " + counted(folders_, "folder", "folders");
    if (others_ != 0)
        counts += ", " + counted(others_, "other entry", "other entries");
    counts += ", " + counted(bytes_, "byte", "bytes");
    // The counts stand in the name column, the only one with room for them, as in "2 files, 1
    // folder, 1536 bytes".
    return row({"-", "----", size_rule, size_rule, {}, {}, "----"}) +
        row({" ",
             {},
             number(bytes_),
             compressed_bytes_ ? number(*compressed_bytes_) : QByteArray("-"),
             {},
             {},
             counts});
}

}  // namespace mzip
