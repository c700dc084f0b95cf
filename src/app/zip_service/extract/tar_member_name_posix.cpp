#include "extract/tar_member_name.h"

#include "zip_service/paths.h"

#include <archive_entry.h>

#include <algorithm>

namespace zip_service {

namespace {

// What libarchive makes of a pax name on its way to a UTF-8 locale: a surrogate pair encoded
// as two three-byte sequences (CESU-8) becomes the one four-byte character; a name with any
// other byte that is not UTF-8 fails the conversion and is kept as it was.
QByteArray libarchive_utf8_form(const QByteArray& stored)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(stored[i]); };
    QByteArray form;
    bool rewritten = false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (i + 6 <= stored.size() && byte(i) == 0xED && (byte(i + 1) & 0xF0) == 0xA0 && (byte(i + 2) & 0xC0) == 0x80 &&
            byte(i + 3) == 0xED && (byte(i + 4) & 0xF0) == 0xB0 && (byte(i + 5) & 0xC0) == 0x80) {
            const char32_t high = 0xD000 | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
            const char32_t low = 0xD000 | ((byte(i + 4) & 0x3F) << 6) | (byte(i + 5) & 0x3F);
            const char32_t code = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
            form.append(static_cast<char>(0xF0 | (code >> 18)));
            form.append(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            form.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            form.append(static_cast<char>(0x80 | (code & 0x3F)));
            i += 5;
            rewritten = true;
            continue;
        }
        form.append(stored[i]);
    }
    if (!rewritten)
        return stored;
    // Bytes that are not UTF-8 come back from decode_path as lone surrogates.
    const QString decoded = decode_path(form);
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded.at(i);
        if (c.isHighSurrogate() && i + 1 < decoded.size() && decoded.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return stored;
    }
    return form;
}

// The name with its own bytes, two members whose bytes differ stay two files. Older headers
// hold whatever bytes their writer had, and libarchive gives them as they are; a pax name it
// gives converted, so the name is taken from the record that the header walk saw, when
// libarchive's form of that record is the name libarchive gave.
}  // namespace

QString tar_member_name(struct archive_entry* entry, const EntryHeader& header)
{
    const char* raw = archive_entry_pathname(entry);
    if (!raw) {
        const char* utf8 = archive_entry_pathname_utf8(entry);
        return utf8 ? decode_path(utf8) : QString();
    }
    const QByteArray given(raw);
    const auto& stored = header.stored_names;
    if (std::find(stored.begin(), stored.end(), given) == stored.end()) {
        for (const QByteArray& name : stored)
            if (libarchive_utf8_form(name) == given)
                return decode_path(name);
    }
    return decode_path(given);
}

}  // namespace zip_service
