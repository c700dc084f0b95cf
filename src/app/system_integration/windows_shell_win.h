#pragma once

// The Win32 side of the registration: plain C++ on the Windows API, without Qt.

#include "system_integration/registry_plan.h"

#include <windows.h>

#include <string>

namespace system_integration::win32 {

// The system's description of a Win32 error code, without the trailing line break.
std::wstring describe_error(DWORD code);

// Opens root\key_path (creating it and missing parents), sets one REG_SZ value (the
// default value when name is empty), and closes the key on every path; throws RegistryError.
void set_value(HKEY root, const std::wstring& key_path, const std::wstring& name, const std::wstring& value);

// Runs "<system directory>\ie4uinit.exe -show", output discarded, and waits for it;
// returns whether it could be started (callers ignore it).
bool run_ie4uinit_show();

class Win32Shell final : public WindowsShell {
public:
    void set_value(const std::wstring& key_path, const std::wstring& name, const std::wstring& value) override;
    void refresh_shell_icons() override;
    void open_default_apps_page() override;
};

}  // namespace system_integration::win32
