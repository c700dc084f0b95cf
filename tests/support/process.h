#pragma once

// Running another program from a test: a peer tool that judges what we wrote, a shell
// script that builds a fixture, our own mzip. One way to start it, feed it, wait for it
// and collect what it said.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace test_support {

struct ProcessOptions {
    // The working folder; empty for the test's own.
    QString folder {};
    // Variables added to the test's environment, such as SRC and OUT for a script.
    std::vector<std::pair<QString, QString>> environment {};
    // Written to the program's standard input, which is then closed.
    QByteArray input {};
    // Standard error goes into out as well.
    bool merge_output = false;
    int timeout_ms = 120000;
};

struct ProcessRun {
    // -1 when the program did not start, crashed or ran past the timeout.
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

inline ProcessRun run_process(const QString& program, const QStringList& arguments, const ProcessOptions& options = {})
{
    QProcess process;
    if (options.merge_output)
        process.setProcessChannelMode(QProcess::MergedChannels);
    if (!options.folder.isEmpty())
        process.setWorkingDirectory(options.folder);
    if (!options.environment.empty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : options.environment)
            environment.insert(name, value);
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForStarted()) {
        run.err = "could not start " + program.toUtf8();
        return run;
    }
    if (!options.input.isEmpty())
        process.write(options.input);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(options.timeout_ms);
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    if (finished && process.exitStatus() == QProcess::NormalExit)
        run.exit_code = process.exitCode();
    return run;
}

// A bash script, with the options as above.
inline ProcessRun run_shell(const QString& script, const ProcessOptions& options = {})
{
    return run_process(QStringLiteral("bash"), {QStringLiteral("-c"), script}, options);
}

inline bool has_tool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

}  // namespace test_support
