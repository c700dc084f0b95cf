#pragma once

// The Windows registration as data, in plain C++ so that the Win32 layer and its tests
// (cross-built, without Qt) share it with the application.

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace system_integration {

inline constexpr std::array<const wchar_t*, 8> ARCHIVE_EXTENSIONS {L".zip",    L".jar", L".tar",  L".tgz",
                                                                   L".tar.gz", L".tbz", L".tbz2", L".tar.bz2"};
inline constexpr const wchar_t* APP_NAME = L"MorvaneZIP";
inline constexpr const wchar_t* PROG_ID = L"MorvaneZIP.Archive";

// One REG_SZ value under HKEY_CURRENT_USER; an empty name is the key's default value.
struct RegistryWrite {
    std::wstring key_path;
    std::wstring name;
    std::wstring value;

    bool operator==(const RegistryWrite&) const = default;
};

// "<exe>" "%1": the path stays one argument even with blanks in it.
std::wstring open_command(const std::wstring& executable_path);
// "<exe>",0: the executable's first icon.
std::wstring icon_text(const std::wstring& executable_path);
// The last component of a Windows or POSIX path.
std::wstring executable_name(const std::wstring& executable_path);

// The 27 writes, in order: the ProgID with its open and extract verbs, the application
// entry, the capabilities, open-with entries per extension, and the registered application.
std::vector<RegistryWrite> windows_registration_plan(const std::wstring& executable_path);

// A registry call that failed, with the system's description of the error.
class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(std::wstring description)
        : std::runtime_error("registry error"), description(std::move(description))
    {
    }
    std::wstring description;
};

// What the Windows registration needs from the system.
class WindowsShell {
public:
    virtual ~WindowsShell() = default;
    // Opens HKEY_CURRENT_USER\key_path, creating it and missing parents, and sets one
    // REG_SZ value; throws RegistryError.
    virtual void set_value(const std::wstring& key_path, const std::wstring& name, const std::wstring& value) = 0;
    // Runs "ie4uinit.exe -show" from the system directory and waits; every failure is ignored.
    virtual void refresh_shell_icons() = 0;
    // Asks the shell to open "ms-settings:defaultapps" and returns at once.
    virtual void open_default_apps_page() = 0;
};

struct WindowsRegistrationOutcome {
    bool ok = false;
    std::size_t writes_done = 0;
    std::wstring error_description;
};

// Makes the writes in order; the first failure ends the sequence (nothing is rolled back,
// the icon refresh is skipped). After the last write the shell refreshes its icons.
WindowsRegistrationOutcome apply_windows_registration(const std::vector<RegistryWrite>& plan, WindowsShell& shell);

}  // namespace system_integration
