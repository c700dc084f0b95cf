#include "system_integration/host.h"

namespace system_integration {

// Neither Windows nor macOS: registration is refused and nothing is opened.
SystemHost native_host()
{
    SystemHost host;
    host.os = OperatingSystem::Other;
    host.executable_path = _executable_path();
    return host;
}

}  // namespace system_integration
