/*
 * Describes a macOS host for registration: the executable, the lsregister candidates and the open
 * command, with no Windows shell.
 */
#include "system_integration/host.h"

namespace system_integration {

SystemHost native_host()
{
    SystemHost host;
    host.os = OperatingSystem::MacOS;
    host.executable_path = _executable_path();
    host.lsregister_paths = LSREGISTER_PATHS;
    host.open_program = QStringLiteral("/usr/bin/open");
    return host;
}

}  // namespace system_integration
