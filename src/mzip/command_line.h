#pragma once

// What mzip was asked to do, read from its arguments.

#include <QString>
#include <QStringList>

#include <optional>

namespace mzip {

enum class Command { None, Create, Extract, List, Test };

struct Invocation {
    Command command = Command::None;
    bool help = false;  // mzip --help, or COMMAND --help
    bool version = false;  // mzip --version
    QString format = QStringLiteral("zip");
    std::optional<QString> output_directory;  // extract -d DIR
    bool progress = false;
    bool quiet = false;
    bool long_form = false;
    QStringList positional;
    // Set when the arguments make no sense: what was wrong, for the usage error.
    QString error;
};

// The command's name as typed ("create"), or an empty text for None.
QString command_name(Command command);

// Reads the arguments after the program's name. Options may stand before, between or after
// the paths; "--" ends them. A mistake leaves the command known where it was, with error set.
Invocation parse_command_line(const QStringList& arguments);

}  // namespace mzip
