// mzip: the command-line side of MorvaneZIP (mzip --help says what it takes). Prints the
// written path on success; the service's text on standard error and exit 1 on failure; exit 2
// on a usage error.

#include "commands.h"
#include "console.h"

#include "process_stop/stop_request.h"
#include "zip_service/zip_service.h"

#include <QCoreApplication>

#include <exception>

int main(int argc, char** argv)
{
    // Once a signal came (Ctrl+C, a desktop logging out), the job stops at its next entry or
    // between two pieces of a long file, by failing, so that the service removes what a
    // failed job removes.
    process_stop::install_stop_signal_handlers();
    QCoreApplication app(argc, argv);
    zip_service::ensure_utf8_locale();
    const auto fail = [](const QString& text) {
        // A name in the text keeps its own bytes.
        mzip::write_text(mzip::Stream::Err, zip_service::encode_path(text) + '\n');
        return mzip::EXIT_JOB_FAILED;
    };
    try {
        return mzip::run_command(mzip::command_arguments(argc, argv));
    } catch (const zip_service::StoppedError& stopped) {
        fail(stopped.message());
        // Cleaned up: now end as the signal would have, so the caller sees why.
        process_stop::end_as_requested();
        return mzip::EXIT_JOB_FAILED;
    } catch (const zip_service::Error& error) {
        return fail(error.message());
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
}
