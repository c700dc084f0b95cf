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

#include <csignal>
#include <cstdio>
#include <exception>
#include <stdexcept>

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

// The signal that asked the job to stop (Ctrl+C, or a desktop logging out); a handler can
// only reach a plain global.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void request_stop(int signal_number)
{
    stop_signal = signal_number;
    // A second signal ends the process at once.
    std::signal(signal_number, SIG_DFL);
}

void install_signal_handlers()
{
    for (const int signal_number : {SIGINT, SIGTERM})
        std::signal(signal_number, request_stop);
#ifdef SIGHUP
    std::signal(SIGHUP, request_stop);
#endif
#ifdef SIGXFSZ
    // Past a file-size limit the write fails with "File too large" and the job cleans up,
    // instead of the process being killed with its part file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("작업을 중단했습니다.") {}
};

// Prints percentages when asked; in any case stops the job at its next entry once a signal
// came, by failing it, so that the service removes what a failed job removes.
zip_service::ProgressCallback progress_reporter(bool print)
{
    return [print](int percent) {
        if (stop_signal != 0)
            throw Stopped();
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
            zip_service::create_archive(positional.mid(1), positional.first(), format, progress_reporter(progress));
        print_line(stdout, QDir::toNativeSeparators(written));
        return 0;
    }
    if (command == QLatin1String("extract")) {
        if (positional.isEmpty() || positional.size() > 2)
            return usage();
        const QString archive = positional.first();
        const QString given = positional.value(1);
        const QString output = given.isEmpty() ? zip_service::output_directory_beside(archive) : given;
        zip_service::extract_archive(archive, output, progress_reporter(progress));
        print_line(stdout, QDir::toNativeSeparators(output));
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    zip_service::ensure_utf8_locale();
    install_signal_handlers();
    try {
        return run(arguments(argc, argv));
    } catch (const Stopped& stopped) {
        print_line(stderr, QString::fromUtf8(stopped.what()));
        // Cleaned up: now end as the signal would have, so the caller sees why.
        std::raise(stop_signal);
        return kExitFailure;
    } catch (const std::exception& error) {
        print_line(stderr, QString::fromUtf8(error.what()));
        return kExitFailure;
    }
}
