#pragma once

#include "system_integration/host.h"

#include <QString>

#include <optional>

namespace system_integration {

// A success flag and a finished Korean message; a detail follows a line break.
struct RegistrationResult {
    bool success = false;
    QString message;
};

// Offers the application as an open-with handler for archives (never as the default).
RegistrationResult register_file_associations(const SystemHost& host = native_host());

// Opens the system's default-apps settings; reports nothing.
void open_default_apps_settings(const SystemHost& host = native_host());

// The innermost folder around the executable whose name ends in ".app" (any case, with
// at least one character before it), or nothing.
std::optional<QString> _mac_app_bundle(const QString& executable_path);

RegistrationResult _register_windows(const SystemHost& host);
RegistrationResult _register_macos(const SystemHost& host);

}  // namespace system_integration
