#include "listing.h"

#include <QDateTime>

namespace mzip {

namespace {

constexpr int kSizeWidth = 12;
constexpr int kMethodWidth = 8;
constexpr int kTimeWidth = 16;  // yyyy-MM-dd HH:mm

QByteArray right(const QByteArray& text, int width)
{
    return text.rightJustified(width);
}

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
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            octal(unit - 0xDC00u);
        } else if (unit < 0x20 || unit == 0x7F) {
            octal(unit);
        } else if (unit == u'\\') {
            line += "\\\\";
        } else {
            const qsizetype count = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            line += name.mid(i, count).toUtf8();
            i += count - 1;
        }
    }
    return line;
}

QByteArray Listing::header() const
{
    QByteArray title = "T";
    QByteArray rule = "-";
    if (long_form_) {
        title += " Mode";
        rule += " ----";
    }
    title += ' ' + right("Size", kSizeWidth);
    rule += ' ' + QByteArray(kSizeWidth, '-');
    if (long_form_) {
        title += ' ' + right("Compressed", kSizeWidth) + ' ' + QByteArray("Method").leftJustified(kMethodWidth);
        rule += ' ' + QByteArray(kSizeWidth, '-') + ' ' + QByteArray(kMethodWidth, '-');
    }
    title += ' ' + QByteArray("Modified").leftJustified(kTimeWidth) + " Name\n";
    rule += ' ' + QByteArray(kTimeWidth, '-') + " ----\n";
    return title + rule;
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
    QByteArray line(1, type);
    if (long_form_)
        line += ' ' + (entry.mode ? QByteArray::number(*entry.mode, 8).rightJustified(4, '0') : QByteArray("   -"));
    line += ' ' + right(number(entry.size), kSizeWidth);
    if (long_form_) {
        // A folder holds no data: it has no compressed size and no method.
        const bool compressed = entry.compressed_size && !folder;
        if (compressed) {
            compressed_known_ = true;
            compressed_bytes_ += *entry.compressed_size;
        }
        line += ' ' + right(compressed ? number(*entry.compressed_size) : QByteArray("-"), kSizeWidth);
        line += ' ' + (folder ? QByteArray("-") : entry.method.toUtf8()).leftJustified(kMethodWidth);
    }
    const QByteArray time =
        QDateTime::fromSecsSinceEpoch(entry.mtime).toString(QStringLiteral("yyyy-MM-dd HH:mm")).toUtf8();
    line += ' ' + time + ' ' + shown_name(entry.name) + '\n';
    return line;
}

QByteArray Listing::totals() const
{
    QByteArray rule = "-";
    QByteArray line = " ";
    if (long_form_) {
        rule += " ----";
        line += "     ";
    }
    rule += ' ' + QByteArray(kSizeWidth, '-');
    line += ' ' + right(number(bytes_), kSizeWidth);
    if (long_form_) {
        rule += ' ' + QByteArray(kSizeWidth, '-') + ' ' + QByteArray(kMethodWidth, ' ');
        line += ' ' + right(compressed_known_ ? number(compressed_bytes_) : QByteArray("-"), kSizeWidth) + ' ' +
            QByteArray(kMethodWidth, ' ');
    }
    rule += ' ' + QByteArray(kTimeWidth, ' ') + " ----\n";
    line += ' ' + QByteArray(kTimeWidth, ' ') + ' ' + counted(files_, "file", "files") + ", " +
        counted(folders_, "folder", "folders");
    if (others_ != 0)
        line += ", " + counted(others_, "other entry", "other entries");
    line += ", " + counted(bytes_, "byte", "bytes") + '\n';
    return rule + line;
}

}  // namespace mzip
