/*
 * Turns the parsed arguments into one call on the archive service and prints its result.
 * run_command answers usage errors, help and the version itself, then passes the Invocation to the
 * function for its command, which returns 0 when the service call comes back. A failed job leaves
 * as an exception instead, so no success line is printed. Results go to standard output and
 * progress to standard error, so a pipe on the former carries results alone.
 */
#include "commands.h"

#include "command_line.h"
#include "console.h"
#include "help_text.h"
#include "listing.h"
#include "progress_display.h"

#include "process_stop/stop_request.h"
#include "zip_service/zip_service.h"

#include "morvane_version.h"

#include <QDir>

#include <memory>

namespace mzip {

namespace {

// Uses encode_path, not toUtf8, so that a file name that is not UTF-8 is printed with its own
// bytes.
void print(Stream stream, const QString& text)
{
    write_text(stream, zip_service::encode_path(text));
}

void print_line(Stream stream, const QString& text)
{
    print(stream, text + QLatin1Char('\n'));
}

int usage_error(const Invocation& invocation)
{
    // The parser keeps a command it knew before the mistake, so a bad option after "create" gets
    // create's usage line and "Try 'mzip create --help'".
    QString text = QStringLiteral("mzip: ") + invocation.error + QLatin1Char('\n') + usage_text(invocation.command);
    text += invocation.command == Command::None
        ? QStringLiteral("Try 'mzip --help' for more.\n")
        : QStringLiteral("Try 'mzip %1 --help' for more.\n").arg(command_name(invocation.command));
    print(Stream::Err, text);
    return EXIT_USAGE;
}

// The display lives as long as the job; the service's callback reaches it through this.
struct Progress {
    std::unique_ptr<ProgressDisplay> display;

    explicit Progress(bool wanted)
    {
        if (wanted) {
            // Standard error decides the form: with standard output piped away, the line is still
            // redrawn if standard error is a terminal.
            display = std::make_unique<ProgressDisplay>(is_terminal(Stream::Err),
                                                        [](const QByteArray& text) { write_text(Stream::Err, text); });
        }
    }
    // Runs during unwinding too, so the error text main prints after a failed job starts on its
    // own line. After an explicit finish it does nothing more.
    ~Progress() { finish(); }

    zip_service::ProgressCallback percentages()
    {
        if (!display)
            return {};
        // The callback holds this object's address, so the Progress has to stay in place until the
        // service call returns.
        return [this](int percent) { display->percent(percent); };
    }
    zip_service::ByteProgressCallback bytes()
    {
        if (!display)
            return {};
        return [this](std::uint64_t done, std::uint64_t total) { display->bytes(done, total); };
    }
    void finish()
    {
        if (display)
            display->finish();
    }
};

int create(const Invocation& invocation)
{
    Progress progress(invocation.progress);
    // The first path is OUTPUT, the rest are sources; first() needs a list that is not empty. The
    // path returned is the one printed, since the service may have added an extension.
    const QString written =
        zip_service::create_archive(invocation.positional.mid(1), invocation.positional.first(), invocation.format,
                                    progress.percentages(), process_stop::stop_requested, progress.bytes());
    // The progress line has to end first, or the path would be printed onto it when both streams
    // share a terminal.
    progress.finish();
    if (!invocation.quiet)
        print_line(Stream::Out, QDir::toNativeSeparators(written));
    return 0;
}

int extract(const Invocation& invocation)
{
    const QString archive = invocation.positional.first();
    // The folder given with -d wins over a second path. With neither, value(1) yields an empty
    // text, and an empty text of either origin selects the folder beside the archive.
    const QString given = invocation.output_directory.value_or(invocation.positional.value(1));
    const QString output = given.isEmpty() ? zip_service::output_directory_beside(archive) : given;
    Progress progress(invocation.progress);
    zip_service::extract_archive(archive, output, progress.percentages(), process_stop::stop_requested,
                                 progress.bytes());
    progress.finish();
    if (!invocation.quiet)
        print_line(Stream::Out, QDir::toNativeSeparators(output));
    return 0;
}

int list(const Invocation& invocation)
{
    Listing listing(invocation.long_form);
    // Lines go out in batches: a console is slow to take them one by one.
    QByteArray pending;
    const auto flush = [&pending] {
        write_text(Stream::Out, pending);
        pending.clear();
    };
    if (!invocation.quiet)
        pending += listing.header();
    zip_service::list_archive(invocation.positional.first(), [&](const zip_service::ArchiveEntry& entry) {
        // list_archive is given no stop function, so the request is checked here, once per entry.
        zip_service::check_stop(process_stop::stop_requested);
        pending += listing.line(entry);
        if (pending.size() > 65536)
            flush();
    });
    if (!invocation.quiet)
        pending += listing.totals();
    flush();
    // A listing reports no percentages on the way; a reader of the progress gets this single 100
    // at the end.
    if (invocation.progress)
        print_line(Stream::Err, QStringLiteral("100"));
    return 0;
}

int test(const Invocation& invocation)
{
    const QString archive = invocation.positional.first();
    Progress progress(invocation.progress);
    const zip_service::TestSummary summary =
        zip_service::test_archive(archive, progress.percentages(), process_stop::stop_requested, progress.bytes());
    progress.finish();
    if (!invocation.quiet) {
        print_line(Stream::Out,
                   QStringLiteral("%1: OK, %2 %3 checked")
                       .arg(QDir::toNativeSeparators(archive))
                       .arg(summary.entries)
                       .arg(summary.entries == 1 ? QStringLiteral("entry") : QStringLiteral("entries")));
    }
    return 0;
}

}  // namespace

int run_command(const QStringList& arguments)
{
    const Invocation invocation = parse_command_line(arguments);
    if (!invocation.error.isEmpty())
        return usage_error(invocation);
    if (invocation.help) {
        print(Stream::Out, help_text(invocation.command));
        return 0;
    }
    if (invocation.version) {
        // Adjacent literals are joined at compile time, so MORVANE_VERSION has to be a string
        // literal.
        print_line(Stream::Out, QStringLiteral("mzip " MORVANE_VERSION));
        return 0;
    }
    switch (invocation.command) {
    case Command::Create:
        return create(invocation);
    case Command::Extract:
        return extract(invocation);
    case Command::List:
        return list(invocation);
    case Command::Test:
        return test(invocation);
    case Command::None:
        break;
    }
    return usage_error(invocation);
}

}  // namespace mzip
