/*
 * Builds the usage lines and help pages from pieces per command. synopsis, description and options
 * each depend on the Command, and usage_text and help_text join them, with None standing for the
 * program as a whole. A description appears both in its command's own help and, indented, in the
 * full help, so an edit shows in both. A new command needs its cases here and a place in the lists
 * that usage_text and help_text loop over.
 */
#include "help_text.h"

#include "zip_service/formats.h"

namespace mzip {

namespace {

// Returns the bare line: usage_text adds the "usage: " prefix and the line break.
QString synopsis(Command command)
{
    switch (command) {
    case Command::Create:
        return QStringLiteral("mzip create [-t FORMAT] [-p] [-q] OUTPUT SOURCE...");
    case Command::Extract:
        return QStringLiteral("mzip extract [-d DIR] [-p] [-q] ARCHIVE [DIR]");
    case Command::List:
        return QStringLiteral("mzip list [-l] [-q] ARCHIVE");
    case Command::Test:
        return QStringLiteral("mzip test [-p] [-q] ARCHIVE");
    case Command::None:
        break;
    }
    return QStringLiteral("mzip --help | --version");
}

// Lines are broken by hand and each ends in a line break, which help_text relies on to split and
// indent them.
QString description(Command command)
{
    switch (command) {
    case Command::Create:
        return QStringLiteral("Packs each SOURCE (a file, or a folder with everything in it) into OUTPUT and prints\n"
                              "the path written. OUTPUT gets the format's extension when it lacks it. The archive\n"
                              "is written to a .part file beside it and renamed into place only when complete.\n");
    case Command::Extract:
        return QStringLiteral("Unpacks ARCHIVE into DIR, or into a new folder beside the archive named after it,\n"
                              "and prints the folder. The type is recognised by content: ZIP and JAR, TAR plain or\n"
                              "compressed with gzip, bzip2 or xz. Entries that would land outside the folder,\n"
                              "links, device files and encrypted ZIP entries are refused.\n");
    case Command::List:
        return QStringLiteral("Prints a header, one line per entry in the order extraction takes them (type, size,\n"
                              "modification time, name as extraction would write it) and a totals line: files,\n"
                              "folders and bytes. Control characters and bytes that are not UTF-8 in a name are\n"
                              "written as a backslash and three octal digits.\n");
    case Command::Test:
        return QStringLiteral("Reads everything extraction would read and checks everything it would check (every\n"
                              "CRC and size, every stream to its end, every refusal), writes nothing, and prints\n"
                              "how many entries were checked. Exits as extraction into a new folder would.\n");
    case Command::None:
        break;
    }
    return {};
}

// Explanations start after 23 characters, so an option with its argument has 21 at most, followed
// by two blanks; continuation lines begin with 23 blanks.
QString options(Command command)
{
    // The names come from the service, so the help follows its list of formats without an edit
    // here.
    const QString formats = zip_service::creatable_keys(QStringLiteral(", "));
    QString text;
    // Takes plain ASCII literals: a UTF-8 character would be read as several Latin-1 ones. The
    // --format line is built apart because it needs arg().
    const auto add = [&text](const char* line) {
        text += QString::fromLatin1(line);
        text += QLatin1Char('\n');
    };
    if (command == Command::None || command == Command::Create) {
        text += QStringLiteral("  -t, --format FORMAT  create: the format, one of %1 (default zip)\n").arg(formats);
    }
    if (command == Command::None || command == Command::Extract)
        add("  -d, --output DIR     extract: the folder to unpack into");
    if (command == Command::None || command == Command::List)
        add("  -l, --long           list: also permission bits, compressed size and method");
    if (command != Command::List) {
        add("  -p, --progress       progress on standard error: one updating line on a terminal,\n"
            "                       otherwise one percentage per line");
    }
    // --quiet does not silence a listing as it does the other commands: the entries stay and only
    // header and totals go, hence the separate wordings.
    if (command == Command::None) {
        add("  -q, --quiet          print nothing on success; list: the entries only");
    } else if (command == Command::List) {
        add("  -q, --quiet          the entries only, without header and totals");
    } else {
        add("  -q, --quiet          print nothing on success");
    }
    add("  -h, --help           show this help");
    if (command == Command::None)
        add("      --version        print the version");
    add("  --                   end of options: every later argument is a path");
    return text;
}

}  // namespace

QString usage_text(Command command)
{
    if (command != Command::None)
        return QStringLiteral("usage: ") + synopsis(command) + QLatin1Char('\n');
    QString text;
    // The text is empty on the first pass only, so the first line gets "usage: " and the other
    // four get seven blanks, which puts every "mzip" in the same column. None comes last and adds
    // the --help and --version line.
    for (Command each : {Command::Create, Command::Extract, Command::List, Command::Test, Command::None})
        text += (text.isEmpty() ? QStringLiteral("usage: ") : QStringLiteral("       ")) + synopsis(each) + '\n';
    return text;
}

QString help_text(Command command)
{
    // The description already ends its last line, so the break before "Options:" leaves one blank
    // line between them.
    if (command != Command::None) {
        return usage_text(command) + QLatin1Char('\n') + description(command) + QStringLiteral("\nOptions:\n") +
            options(command);
    }
    QString text = usage_text(Command::None) +
        QStringLiteral("\nCreates, extracts, lists and tests ZIP and TAR archives.\n\nCommands:\n");
    // None is left out because it has neither a name nor a description.
    for (Command each : {Command::Create, Command::Extract, Command::List, Command::Test}) {
        text += QStringLiteral("  %1\n").arg(command_name(each));
        // Splitting "a\nb\n" gives "a", "b" and an empty part; skipping that part avoids a line of
        // six blanks after each command.
        for (const QString& line : description(each).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            text += QStringLiteral("      ") + line + QLatin1Char('\n');
    }
    // The exit statuses are written out by hand and have to agree with EXIT_JOB_FAILED and
    // EXIT_USAGE in commands.h.
    text += QStringLiteral("\nOptions:\n") + options(Command::None) +
        QStringLiteral("\n'mzip COMMAND --help' shows one command.\n"
                       "Exit status: 0 success, 1 the job failed (the reason on standard error),\n"
                       "2 the command line was not understood.\n");
    return text;
}

}  // namespace mzip
