/*
 * Carries out registry writes, an icon refresh and the opening of a settings page with direct
 * Windows calls. Win32Shell is a thin layer over the free functions and fixes the root to the
 * current user's hive. A failed registry call becomes a RegistryError with readable text, while
 * the results of the icon refresh and the settings page are dropped. Small closer structs release
 * keys and handles on each way out, including a throw.
 */
#include "windows_shell_win.h"

#include <shellapi.h>

namespace system_integration::win32 {

namespace {

// Closes a registry key or a handle when the scope ends.
struct KeyCloser {
    // Stays null when the key could not be opened, and then there is nothing to close.
    HKEY key = nullptr;
    ~KeyCloser()
    {
        if (key)
            RegCloseKey(key);
    }
};

struct HandleCloser {
    HANDLE handle = nullptr;
    ~HandleCloser()
    {
        // CreateFileW reports failure as INVALID_HANDLE_VALUE while an unset handle is null, so
        // both must be skipped.
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

}  // namespace

std::wstring describe_error(DWORD code)
{
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast and the LocalFree. IGNORE_INSERTS is needed because no values are
    // supplied for placeholders in the message.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    // Guarantees a non-empty description: code 5 without a system text becomes "Windows error 5".
    if (text.empty())
        text = L"Windows error " + std::to_wstring(code);
    return text;
}

void set_value(HKEY root, const std::wstring& key_path, const std::wstring& name, const std::wstring& value)
{
    KeyCloser key;
    LONG status = RegCreateKeyExW(root, key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                  &key.key, nullptr);
    if (status != ERROR_SUCCESS)
        throw RegistryError(describe_error(static_cast<DWORD>(status)));
    // The size is in bytes and includes the terminating null: "ab" takes (2 + 1) * 2 = 6.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(key.key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    if (status != ERROR_SUCCESS)
        throw RegistryError(describe_error(static_cast<DWORD>(status)));
}

bool run_ie4uinit_show()
{
    wchar_t system_directory[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system_directory, MAX_PATH);
    // Zero means failure; when the buffer is too small the call returns the size it needs, so the
    // array must not be used.
    if (length == 0 || length >= MAX_PATH)
        return false;
    const std::wstring program = std::wstring(system_directory) + L"\\ie4uinit.exe";
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring command_line = L"\"" + program + L"\" -show";

    // TRUE makes the NUL handle inheritable; together with the inherit flag of CreateProcessW it
    // lets the child use it as its output.
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HandleCloser null_device {
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr)};
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    // Without a NUL handle the child is still started, just with no redirection.
    if (null_device.handle != INVALID_HANDLE_VALUE) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = null_device.handle;
        startup.hStdError = null_device.handle;
    }
    PROCESS_INFORMATION process {};
    // The program is named in full, so no search path decides which ie4uinit runs.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return false;
    HandleCloser thread {process.hThread};
    HandleCloser child {process.hProcess};
    // Blocks the calling thread with no time limit. The exit code is not read, so true means only
    // that the process started.
    WaitForSingleObject(process.hProcess, INFINITE);
    return true;
}

void Win32Shell::set_value(const std::wstring& key_path, const std::wstring& name, const std::wstring& value)
{
    // The namespace is spelled out because a plain set_value would find this member, which takes
    // no root.
    win32::set_value(HKEY_CURRENT_USER, key_path, name, value);
}

void Win32Shell::refresh_shell_icons()
{
    run_ie4uinit_show();
}

void Win32Shell::open_default_apps_page()
{
    ShellExecuteW(nullptr, L"open", L"ms-settings:defaultapps", nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace system_integration::win32
