#pragma once

// Names that Windows does not write as a plain file or folder: the reserved device names,
// a ":" that opens an alternate data stream, characters it refuses in names, and a trailing
// dot or space that it would silently cut off. Plain logic, so every platform can test it;
// only the Windows build refuses such entries (platform_names_win.cpp).

#include <QString>
#include <QStringList>

namespace zip_service {

enum class WindowsNameProblem {
    None,
    Device,  // CON, PRN, AUX, NUL, COM0–COM9, LPT0–LPT9 (and ¹²³), CONIN$, CONOUT$, with any extension
    Stream,  // "name:stream"
    Invalid,  // < > " | ? * or a control character, or a trailing dot or space
};

WindowsNameProblem windows_name_problem(const QString& component);

// Refuses an entry whose name the platform would not write inside the output folder as it
// stands (Windows names, above); does nothing where names have no such meaning.
void check_platform_names(const QStringList& components, const QString& member_name);

}  // namespace zip_service
