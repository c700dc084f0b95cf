// mzip create [--format F] [--progress] OUTPUT SOURCE...
// mzip extract [--progress] ARCHIVE [OUTPUT_DIR]
// mzip --help | --version
// Prints the written path on success; the service's text on standard error and exit 1
// on failure; exit 2 on a usage error.

#include "zip_service/zip_service.h"

#include "morvane_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <exception>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Paths come back out as the bytes they were given as.
void print_line(FILE* stream, const QString& text)
{
    const QByteArray bytes = zip_service::encode_path(text);
    std::fprintf(stream, "%s\n", bytes.constData());
    std::fflush(stream);
}

// Asked for (--help) the usage goes to standard output with success; after a mistake, to
// standard error with the usage status.
int usage(FILE* stream = stderr, int status = kExitUsage)
{
    print_line(stream,
               QStringLiteral("usage: mzip create [--format %1] [--progress] OUTPUT SOURCE...\n"
                              "       mzip extract [--progress] ARCHIVE [OUTPUT_DIR]")
                   .arg(zip_service::creatable_keys(QStringLiteral("|"))));
    return status;
}

// Prints percentages when asked.
zip_service::ProgressCallback progress_reporter(bool print)
{
    return [print](int percent) {
        if (print)
            print_line(stderr, QString::number(percent));
    };
}

// The arguments after the program's name. On Linux and macOS they are bytes, and a file
// name that is not UTF-8 must still name its file: decode_path keeps every byte.
QStringList arguments(int argc, char** argv)
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    return QCoreApplication::arguments().mid(1);
#else
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << zip_service::decode_path(argv[i]);
    return list;
#endif
}

int run(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return usage();
    const QString command = arguments.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h"))
        return usage(stdout, 0);
    if (command == QLatin1String("--version")) {
        print_line(stdout, QStringLiteral("mzip " MORVANE_VERSION));
        return 0;
    }
    QString format = QStringLiteral("zip");
    bool progress = false;
    QStringList positional;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--format") && command == QLatin1String("create")) {
            if (++i >= arguments.size())
                return usage();
            format = arguments.at(i);
        } else if (argument == QLatin1String("--progress")) {
            progress = true;
        } else if (argument == QLatin1String("--")) {
            positional += arguments.mid(i + 1);
            break;
        } else if (argument.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            positional << argument;
        }
    }

    if (command == QLatin1String("create")) {
        if (positional.size() < 2)
            return usage();
        const QString written =
            zip_service::create_archive(positional.mid(1), positional.first(), format, progress_reporter(progress),
                                        zip_service::stop_requested);
        print_line(stdout, QDir::toNativeSeparators(written));
        return 0;
    }
    if (command == QLatin1String("extract")) {
        if (positional.isEmpty() || positional.size() > 2)
            return usage();
        const QString archive = positional.first();
        const QString given = positional.value(1);
        const QString output = given.isEmpty() ? zip_service::output_directory_beside(archive) : given;
        zip_service::extract_archive(archive, output, progress_reporter(progress), zip_service::stop_requested);
        print_line(stdout, QDir::toNativeSeparators(output));
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv)
{
    // Once a signal came (Ctrl+C, a desktop logging out), the job stops at its next entry or
    // between two pieces of a long file, by failing, so that the service removes what a
    // failed job removes.
    zip_service::install_stop_signal_handlers();
    QCoreApplication app(argc, argv);
    zip_service::ensure_utf8_locale();
    try {
        return run(arguments(argc, argv));
    } catch (const zip_service::StoppedError& stopped) {
        print_line(stderr, stopped.message());
        // Cleaned up: now end as the signal would have, so the caller sees why.
        zip_service::end_as_requested();
        return kExitFailure;
    } catch (const std::exception& error) {
        print_line(stderr, QString::fromUtf8(error.what()));
        return kExitFailure;
    }
}
