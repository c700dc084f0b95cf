#pragma once

// mzip's commands on the archive service: what each prints and how it exits.

#include <QStringList>

namespace mzip {

inline constexpr int EXIT_JOB_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// Runs the command the arguments name and returns the exit status. Usage errors are answered
// here; the service's errors pass to the caller.
int run_command(const QStringList& arguments);

}  // namespace mzip
