/*
 * Converts paths between raw bytes and QString without losing bytes that are not valid UTF-8, and
 * brings paths to one absolute, resolved form. Decoding turns each undecodable byte into a lone
 * low surrogate, and encoding turns it back, so the two must keep the same mapping. The remaining
 * helpers split, trim and join paths as text, without touching the disk.
 */
#include "zip_service/paths.h"

#include "zip_service/errors.h"
#include "common/platform.h"
#include "common/system_error.h"

#include <QDir>

#include <system_error>

namespace zip_service {

namespace {

// Byte 0xFF becomes 0xDCFF. Valid UTF-8 never decodes to a lone surrogate, so an escape cannot be
// mistaken for a real character.
constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at bytes[at], or 0: no overlong forms, no
// surrogates, nothing past U+10FFFF.
qsizetype utf8_sequence(QByteArrayView bytes, qsizetype at, char32_t& code)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned lead = byte(0);
    qsizetype length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // The minimum catches overlong forms that the lead byte lets through: E0 80 AF gives 0x2F,
    // below 0x800. Accepting it would encode back as the single byte 2F, a different name.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

QString decode_path(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            text.append(QChar(lead));
            ++at;
            continue;
        }
        char32_t code = 0;
        const qsizetype length = utf8_sequence(bytes, at, code);
        if (length == 0) {
            // Only the lead byte is escaped; decoding resumes at the very next one, so a valid
            // character after a broken sequence survives.
            text.append(QChar(static_cast<char16_t>(kEscapeBase + lead)));
            ++at;
            continue;
        }
        const char32_t one[] = {code};
        text.append(QString::fromUcs4(one, 1));
        at += length;
    }
    return text;
}

QByteArray encode_path(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    const auto* units = reinterpret_cast<const char16_t*>(path.utf16());
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            bytes.append(static_cast<char>(unit));
            continue;
        }
        if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes.append(static_cast<char>(unit - kEscapeBase));
            continue;
        }
        // Everything else goes through Qt's encoder, a surrogate pair whole.
        const qsizetype count =
            QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1]) ? 2 : 1;
        bytes.append(QStringView(units + i, count).toUtf8());
        // Skips the low half of a pair, which could otherwise pass for an escape: U+1F480 is D83D
        // DC80, and DC80 alone would become byte 0x80.
        i += count - 1;
    }
    return bytes;
}

QString expand_user(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // Another user's home ("~name") is left as it stands. mid(1) drops the tilde but keeps the
    // separator.
    if (path.startsWith(QLatin1String("~/")) || path.startsWith(QLatin1String("~\\")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString normalize_path(const QString& path)
{
    // Must come before absolute(), which would take "~" for a folder name under the current
    // directory.
    const QString expanded = expand_user(path);
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(to_fs_path(expanded), error);
    if (error)
        throw_file_system_error(error, expanded);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    // A link that loops cannot be resolved: keep the path as it is, and let the caller
    // find that nothing exists there.
    if (error)
        return QDir::cleanPath(from_fs_path(absolute));
    // weakly_canonical keeps a trailing separator of a missing tail ("a/b/"); a path names no such thing.
    return without_trailing_separators(from_fs_path(resolved));
}

bool same_path(const QString& a, const QString& b)
{
    return path_key(a) == path_key(b);
}

QString without_trailing_separators(QString path)
{
    // The size check keeps a lone root: "a//" becomes "a", but "//" stops at "/".
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) &&
           !is_drive_root(path))
        path.chop(1);
    return path;
}

QString path_name(const QString& path)
{
    const QString trimmed = without_trailing_separators(path);
    if (trimmed == QLatin1String("/") || trimmed == QLatin1String("\\"))
        return QString();
    // Without a separator the index is -1, so mid(0) returns the whole text.
    return trimmed.mid(last_separator(trimmed) + 1);
}

QString join_path(const QString& folder, const QString& name)
{
    // Adding a separator to an empty folder would turn a relative name into one at the root.
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

}  // namespace zip_service
