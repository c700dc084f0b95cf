#pragma once

// Where mzip's text goes: a console shows text, a pipe or a file takes UTF-8 bytes.

#include <QByteArray>
#include <QStringList>

namespace mzip {

enum class Stream { Out, Err };

// Whether the stream is an interactive terminal (a console window on Windows), where a
// progress line may be drawn over itself.
bool is_terminal(Stream stream);

// Writes UTF-8 text and flushes it. A Windows console gets it as UTF-16 (it would read
// bytes in its own code page, 949 on a Korean system); a pipe or a file gets the bytes.
void write_text(Stream stream, const QByteArray& utf8);

// The arguments after the program's name. On Linux and macOS they are bytes, and a file name
// that is not UTF-8 must still name its file; on Windows they are read as UTF-16 from the
// command line, never through the ANSI code page. Needs the application object.
QStringList command_arguments(int argc, char** argv);

}  // namespace mzip
