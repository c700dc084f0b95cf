#pragma once

// Other programs that judge what our encoders write.

#include "support/process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace peer_tools {

using Run = test_support::ProcessRun;

inline Run run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    return test_support::run_process(program, args, {.input = input, .timeout_ms = 300000});
}

// Runs a Python snippet that reads stdin as sys.stdin.buffer; exit code 0 means it accepted.
inline Run python(const QString& code, const QByteArray& input)
{
    return run("python3", {"-c", code}, input);
}

inline bool available(const QString& program)
{
    return test_support::has_tool(program);
}

}  // namespace peer_tools
