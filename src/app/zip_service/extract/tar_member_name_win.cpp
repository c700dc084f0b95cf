#include "extract/tar_member_name.h"

#include "create/source_list.h"

#include <archive_entry.h>

#include <windows.h>

namespace zip_service {

namespace {

QString from_code_page(const QByteArray& bytes, UINT code_page)
{
    if (bytes.isEmpty())
        return {};
    const int size = ::MultiByteToWideChar(code_page, 0, bytes.constData(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(code_page, 0, bytes.constData(), static_cast<int>(bytes.size()), text.data(), size);
    return QString::fromStdWString(text);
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
                return is_utf8(stored) ? QString::fromUtf8(stored) : from_code_page(stored, CP_ACP);
        }
    }
    return given;
}

}  // namespace zip_service
