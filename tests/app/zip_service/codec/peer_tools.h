#pragma once

// Other programs that judge what our encoders write.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace peer_tools {

struct Run {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

inline Run run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, args);
    Run result;
    if (!process.waitForStarted()) {
        result.err = "could not start " + program.toUtf8();
        return result;
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(300000);
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Runs a Python snippet that reads stdin as sys.stdin.buffer; exit code 0 means it accepted.
inline Run python(const QString& code, const QByteArray& input)
{
    return run("python3", {"-c", code}, input);
}

inline bool available(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

}  // namespace peer_tools
