/*
 * Turns the argument list into an Invocation, or into one whose error says why it was refused. The
 * first argument settles the command; the rest are sorted into options and paths, with each option
 * checked against the command as it is met. The number of paths is checked last, once it is known
 * whether an option named the output folder. Two constant tables hold the command and option
 * spellings, and the lookups read from them. Nothing here touches the file system or checks a
 * format's name.
 */
#include "command_line.h"

#include <array>
#include <optional>
#include <vector>

namespace mzip {

namespace {

struct CommandName {
    Command command;
    const char* name;
};

// Read in both directions, by command_named for parsing and by command_name for messages, so a new
// command needs one entry here, plus its cases in command_takes and path_counts.
constexpr std::array<CommandName, 4> kCommands {{
    {Command::Create, "create"},
    {Command::Extract, "extract"},
    {Command::List, "list"},
    {Command::Test, "test"},
}};

// The match is exact and case-sensitive: "List" gives None, which the parser reports as an unknown
// command.
Command command_named(const QString& text)
{
    for (const CommandName& command : kCommands) {
        if (text == QLatin1String(command.name))
            return command.command;
    }
    return Command::None;
}

// An option and the commands that take it. Short forms follow the peers: -t for the type
// (7-Zip), -d for the folder to extract into (unzip), -l for the long listing (ls), -q quiet.
enum class Option { Format, Output, Long, Progress, Quiet, Help };

// The long name is stored with its dashes and the short one without, matching how options_in
// passes them to the lookups.
struct OptionSpelling {
    Option option;
    const char* long_name;
    char short_name;
    bool takes_value;
};

constexpr std::array<OptionSpelling, 6> kOptions {{
    {Option::Format, "--format", 't', true},
    {Option::Output, "--output", 'd', true},
    {Option::Long, "--long", 'l', false},
    {Option::Progress, "--progress", 'p', false},
    {Option::Quiet, "--quiet", 'q', false},
    {Option::Help, "--help", 'h', false},
}};

bool command_takes(Command command, Option option)
{
    switch (option) {
    case Option::Format:
        return command == Command::Create;
    case Option::Output:
        return command == Command::Extract;
    case Option::Long:
        return command == Command::List;
    case Option::Progress:
    case Option::Quiet:
    case Option::Help:
        return true;
    }
    return false;
}

// The pointer leads into the constant table, so it stays valid and nobody frees it.
const OptionSpelling* long_option(const QString& text)
{
    for (const OptionSpelling& spelling : kOptions) {
        if (text == QLatin1String(spelling.long_name))
            return &spelling;
    }
    return nullptr;
}

const OptionSpelling* short_option(QChar letter)
{
    for (const OptionSpelling& spelling : kOptions) {
        if (letter == QLatin1Char(spelling.short_name))
            return &spelling;
    }
    return nullptr;
}

// One option an argument names (nothing where the name is unknown), with the value written
// into the same argument, if any.
struct Spelled {
    const OptionSpelling* spelling = nullptr;
    // Absent and empty differ: "--format=" carries an empty value, so the parser does not reach
    // for the next argument.
    std::optional<QString> value;
};

// "--format=tgz" and "--long" name one option; "-lq" names -l and -q, "-tzip" -t with "zip".
std::vector<Spelled> options_in(const QString& argument)
{
    if (argument.startsWith(QLatin1String("--"))) {
        // Only the first equals sign splits, so "--output=a=b" gives the value "a=b".
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals < 0)
            return {{long_option(argument), std::nullopt}};
        return {{long_option(argument.left(equals)), argument.mid(equals + 1)}};
    }
    std::vector<Spelled> spelled;
    for (qsizetype at = 1; at < argument.size(); ++at) {
        const OptionSpelling* spelling = short_option(argument.at(at));
        // A letter that takes a value claims the rest of the argument: in "-tzip" the letter at 1
        // is t and the value is everything from 2 on. In "-t" nothing follows, so the value stays
        // absent and the parser looks to the next argument.
        if (spelling && spelling->takes_value && at + 1 < argument.size()) {
            spelled.push_back({spelling, argument.mid(at + 1)});
            break;
        }
        spelled.push_back({spelling, std::nullopt});
        // One unknown letter is enough to refuse the whole argument, so the letters after it are
        // not read.
        if (!spelling)
            break;
    }
    return spelled;
}

// Options without a value ignore the last parameter. A repeated option overwrites the earlier
// value, so the last one counts.
void apply(Invocation& invocation, Option option, const QString& value)
{
    switch (option) {
    case Option::Format:
        invocation.format = value;
        break;
    case Option::Output:
        invocation.output_directory = value;
        break;
    case Option::Long:
        invocation.long_form = true;
        break;
    case Option::Progress:
        invocation.progress = true;
        break;
    case Option::Quiet:
        invocation.quiet = true;
        break;
    case Option::Help:
        invocation.help = true;
        break;
    }
}

// The number of paths each command takes: at least, at most (-1: no limit).
std::pair<int, int> path_counts(Command command)
{
    switch (command) {
    case Command::Create:
        return {2, -1};
    case Command::Extract:
        // The second path, if given, is the folder to extract into.
        return {1, 2};
    case Command::List:
    case Command::Test:
        return {1, 1};
    case Command::None:
        break;
    }
    return {0, 0};
}

}  // namespace

QString command_name(Command command)
{
    for (const CommandName& known : kCommands) {
        if (known.command == command)
            return QLatin1String(known.name);
    }
    return {};
}

Invocation parse_command_line(const QStringList& arguments)
{
    Invocation invocation;
    if (arguments.isEmpty()) {
        invocation.error = QStringLiteral("no command given");
        return invocation;
    }
    const QString& first = arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        invocation.help = true;
        return invocation;
    }
    if (first == QLatin1String("--version")) {
        invocation.version = true;
        return invocation;
    }
    invocation.command = command_named(first);
    if (invocation.command == Command::None) {
        invocation.error = QStringLiteral("unknown command '%1'").arg(first);
        return invocation;
    }

    // Returns a copy that keeps whatever was parsed before the error, so a caller has to look at
    // error first.
    const auto refuse = [&invocation](const QString& reason) {
        invocation.error = reason;
        return invocation;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Whatever follows is a path even if it begins with a dash: "test -- -a.zip" tests
        // "-a.zip".
        if (argument == QLatin1String("--")) {
            invocation.positional += arguments.mid(i + 1);
            break;
        }
        // A lone "-" and an empty argument count as paths. Paths and options may come in any
        // order.
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-'))) {
            invocation.positional << argument;
            continue;
        }
        for (const Spelled& spelled : options_in(argument)) {
            if (!spelled.spelling)
                return refuse(QStringLiteral("unknown option '%1'").arg(argument));
            if (!command_takes(invocation.command, spelled.spelling->option))
                return refuse(
                    QStringLiteral("option '%1' is not for %2").arg(argument, command_name(invocation.command)));
            // Only the long form gets here, as in "--long=x"; in "-lx" the x is read as a letter
            // of its own.
            if (spelled.value && !spelled.spelling->takes_value)
                return refuse(QStringLiteral("option '%1' takes no value").arg(argument));
            QString value = spelled.value.value_or(QString());
            if (spelled.spelling->takes_value && !spelled.value) {
                // Moving i on consumes the value, so the outer loop does not take it for a path.
                // It is used as it stands, even when it begins with a dash.
                if (++i >= arguments.size())
                    return refuse(QStringLiteral("option '%1' needs a value").arg(argument));
                value = arguments.at(i);
            }
            apply(invocation, spelled.spelling->option, value);
        }
    }
    // Help needs no paths, so "extract --help" must leave before the count. A bad option elsewhere
    // on the line has already been refused.
    if (invocation.help)
        return invocation;

    auto [at_least, at_most] = path_counts(invocation.command);
    // The option fills the second path's place: "extract a.zip out -d dir" has two paths where one
    // is allowed, and is refused for naming the folder twice.
    if (invocation.command == Command::Extract && invocation.output_directory)
        at_most = 1;
    const qsizetype paths = invocation.positional.size();
    if (paths < at_least)
        return refuse(QStringLiteral("too few paths"));
    if (at_most >= 0 && paths > at_most)
        return refuse(invocation.output_directory ? QStringLiteral("the folder to extract into is given twice")
                                                  : QStringLiteral("too many paths"));
    return invocation;
}

}  // namespace mzip
