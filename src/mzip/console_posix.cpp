/*
 * Passes mzip's text and arguments through POSIX streams as bytes, using decode_path to turn each
 * argument into a QString.
 */
#include "console.h"

#include "zip_service/paths.h"

#include <cstdio>
#include <unistd.h>

namespace mzip {

namespace {

std::FILE* file_of(Stream stream)
{
    return stream == Stream::Out ? stdout : stderr;
}

}  // namespace

bool is_terminal(Stream stream)
{
    return ::isatty(::fileno(file_of(stream))) == 1;
}

void write_text(Stream stream, const QByteArray& utf8)
{
    std::FILE* file = file_of(stream);
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), file);
    // Output to a pipe is block buffered; without the flush a script would see progress late.
    std::fflush(file);
}

QStringList command_arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << zip_service::decode_path(argv[i]);
    return list;
}

}  // namespace mzip
