// mzip create [--format F] [--progress] OUTPUT SOURCE...
// mzip extract [--progress] ARCHIVE [OUTPUT_DIR]
// mzip list [--long] [--progress] ARCHIVE
// mzip test [--progress] ARCHIVE
// mzip --help | --version
// Prints the written path on success (list: the entries; test: nothing); the service's text
// on standard error and exit 1 on failure; exit 2 on a usage error.

#include "zip_service/zip_service.h"

#include "morvane_version.h"

#include <QCoreApplication>
#include <QDateTime>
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
                              "       mzip extract [--progress] ARCHIVE [OUTPUT_DIR]\n"
                              "       mzip list [--long] [--progress] ARCHIVE\n"
                              "       mzip test [--progress] ARCHIVE")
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

// A name on one line: a backslash, control characters and bytes that are not UTF-8 are
// written as escapes (\\, \ooo), the rest as UTF-8, so that every entry is one line whatever
// its name holds.
QByteArray shown_name(const QString& name)
{
    QByteArray line;
    const auto octal = [&line](unsigned byte) {
        line += '\\';
        line += QByteArray::number(byte, 8).rightJustified(3, '0');
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            octal(unit - 0xDC00u);
        } else if (unit < 0x20 || unit == 0x7F) {
            octal(unit);
        } else if (unit == u'\\') {
            line += "\\\\";
        } else {
            const qsizetype count = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            line += name.mid(i, count).toUtf8();
            i += count - 1;
        }
    }
    return line;
}

// type, size, time and name; with long, also mode, compressed size and method.
void print_entry(const zip_service::ArchiveEntry& entry, bool long_form)
{
    using Kind = zip_service::ArchiveEntry::Kind;
    const char type = entry.kind == Kind::Folder ? 'd' : entry.kind == Kind::Link ? 'l' : entry.kind == Kind::Other ? '?' : '-';
    const QByteArray time =
        QDateTime::fromSecsSinceEpoch(entry.mtime).toString(QStringLiteral("yyyy-MM-dd HH:mm")).toUtf8();
    QByteArray line(1, type);
    if (long_form) {
        line += ' ' + (entry.mode ? QByteArray::number(*entry.mode, 8).rightJustified(4, '0') : QByteArray("   -"));
    }
    line += ' ' + QByteArray::number(static_cast<qulonglong>(entry.size)).rightJustified(12);
    if (long_form) {
        line += ' ' +
            (entry.compressed_size ? QByteArray::number(static_cast<qulonglong>(*entry.compressed_size))
                                   : QByteArray("-"))
                .rightJustified(12);
        line += ' ' + entry.method.toUtf8().leftJustified(8);
    }
    line += ' ' + time + ' ' + shown_name(entry.name) + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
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
    bool long_form = false;
    QStringList positional;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--format") && command == QLatin1String("create")) {
            if (++i >= arguments.size())
                return usage();
            format = arguments.at(i);
        } else if (argument == QLatin1String("--progress")) {
            progress = true;
        } else if (argument == QLatin1String("--long") && command == QLatin1String("list")) {
            long_form = true;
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
    if (command == QLatin1String("list") || command == QLatin1String("test")) {
        if (positional.size() != 1)
            return usage();
        if (command == QLatin1String("test")) {
            zip_service::test_archive(positional.first(), progress_reporter(progress), zip_service::stop_requested);
            return 0;
        }
        zip_service::list_archive(positional.first(), [&](const zip_service::ArchiveEntry& entry) {
            zip_service::check_stop(zip_service::stop_requested);
            print_entry(entry, long_form);
        });
        if (progress)
            print_line(stderr, QStringLiteral("100"));
        std::fflush(stdout);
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
    } catch (const zip_service::Error& error) {
        print_line(stderr, error.message());  // a name in it with its own bytes
        return kExitFailure;
    } catch (const std::exception& error) {
        print_line(stderr, QString::fromUtf8(error.what()));
        return kExitFailure;
    }
}
