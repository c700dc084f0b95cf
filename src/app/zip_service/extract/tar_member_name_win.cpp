#include "extract/tar_member_name.h"

#include "create/source_list.h"

#include <archive_entry.h>

#include <windows.h>

namespace zip_service {

namespace {

QString from_code_page(const QByteArray& bytes, UINT code_page, DWORD flags = 0)
{
    if (bytes.isEmpty())
        return {};
    const int length = static_cast<int>(bytes.size());
    const int size = ::MultiByteToWideChar(code_page, flags, bytes.constData(), length, nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(code_page, flags, bytes.constData(), length, text.data(), size);
    return QString::fromStdWString(text);
}

// Bytes that are not UTF-8: in the system's code page where they are text there; otherwise each
// byte as the character of its value, as libarchive reads them under the "C" locale, so that no
// byte is lost or replaced and two names stay two.
QString from_system_code_page(const QByteArray& bytes)
{
    const QString text = from_code_page(bytes, CP_ACP, MB_ERR_INVALID_CHARS);
    return text.isEmpty() ? QString::fromLatin1(bytes) : text;
}

// libarchive reads a name without a charset of its own (a plain or GNU header, a GNU long
// name) in the C library's locale: byte for byte under "C", or in the system's code page.
bool read_as(const QByteArray& bytes, const QString& given)
{
    return QString::fromLatin1(bytes) == given || from_code_page(bytes, CP_ACP) == given;
}

}  // namespace

QString tar_member_name(struct archive_entry* entry, const EntryHeader& header)
{
    const wchar_t* wide = archive_entry_pathname_w(entry);
    if (!wide)
        return {};
    const QString given = QString::fromWCharArray(wide);
    const auto all_names = {&header.stored_names, &header.header_names};
    // A pax name came as UTF-8 and stands as it is.
    for (const auto* names : all_names) {
        for (const QByteArray& stored : *names) {
            if (is_utf8(stored) && QString::fromUtf8(stored) == given)
                return given;
        }
    }
    // Only bytes that libarchive's name came from are read again.
    for (const auto* names : all_names) {
        for (const QByteArray& stored : *names) {
            if (read_as(stored, given))
                return is_utf8(stored) ? QString::fromUtf8(stored) : from_system_code_page(stored);
        }
    }
    return given;
}

}  // namespace zip_service
