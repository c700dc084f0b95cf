#include "console.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <windows.h>

namespace mzip {

namespace {

std::FILE* file_of(Stream stream)
{
    return stream == Stream::Out ? stdout : stderr;
}

HANDLE handle_of(Stream stream)
{
    return ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console handle answers GetConsoleMode; a pipe, a file or NUL does not.
bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool is_terminal(Stream stream)
{
    return is_console(handle_of(stream));
}

void write_text(Stream stream, const QByteArray& utf8)
{
    std::FILE* file = file_of(stream);
    const HANDLE handle = handle_of(stream);
    if (!is_console(handle)) {
        // The C runtime's text mode turns each line break into CR LF, as Windows programs write.
        std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), file);
        std::fflush(file);
        return;
    }
    std::fflush(file);  // nothing of the C runtime's may come after this text
    const std::wstring text = QString::fromUtf8(utf8).toStdWString();
    // A console takes a bounded amount per call; long listings go in pieces.
    constexpr std::size_t kPiece = 8192;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t count = std::min(kPiece, text.size() - at);
        // Never split a surrogate pair between two calls.
        if (at + count < text.size() && IS_HIGH_SURROGATE(text[at + count - 1]))
            --count;
        DWORD written = 0;
        if (!::WriteConsoleW(handle, text.data() + at, static_cast<DWORD>(count), &written, nullptr) || written == 0)
            return;
        at += written;
    }
}

QStringList command_arguments(int, char**)
{
    // Qt reads them from GetCommandLineW.
    return QCoreApplication::arguments().mid(1);
}

}  // namespace mzip
