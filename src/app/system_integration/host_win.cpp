/*
 * Describes a Windows host, with a Win32 shell for the registry writes and the executable path in
 * native backslash form.
 */
#include "system_integration/host.h"
#include "windows_shell_win.h"

#include <QDir>

namespace system_integration {

SystemHost native_host()
{
    SystemHost host;
    host.os = OperatingSystem::Windows;
    host.executable_path = QDir::toNativeSeparators(_executable_path());
    host.windows_shell = std::make_shared<win32::Win32Shell>();
    return host;
}

}  // namespace system_integration
