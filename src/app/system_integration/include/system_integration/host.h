#pragma once

#include "system_integration/registry_plan.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace system_integration {

enum class OperatingSystem { Windows, MacOS, Other };

// Everything the registration takes from the system it runs on. native_host() is the one
// place that decides the platform branch; tests build their own host.
struct SystemHost {
    OperatingSystem os = OperatingSystem::Other;
    QString executable_path;  // absolute, links resolved
    std::shared_ptr<WindowsShell> windows_shell;  // Windows only
    QStringList lsregister_paths;  // macOS: candidates for the LaunchServices tool, in order
    QString open_program;  // macOS: the "open" command
};

// The LaunchServices tool's two known places, newest layout first.
inline const QStringList LSREGISTER_PATHS {
    QStringLiteral(
        "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister"),
    QStringLiteral("/System/Library/Frameworks/ApplicationServices.framework/Frameworks/LaunchServices.framework/"
                   "Support/lsregister"),
};

SystemHost native_host();

// The running program's executable, absolute with links resolved.
QString _executable_path();

}  // namespace system_integration
