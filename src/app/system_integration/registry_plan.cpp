/*
 * Turns an executable path into an ordered list of registry writes, then carries the list out
 * through a WindowsShell. Building the list touches nothing in the system, so it can be inspected
 * before it is applied. Key paths carry no root key; the shell that receives them chooses it.
 * Writes run in list order and stop at the first failure.
 */
#include "system_integration/registry_plan.h"

namespace system_integration {

std::wstring open_command(const std::wstring& executable_path)
{
    // Quotes keep a path with spaces as one argument, and the shell puts the opened file in place
    // of %1: C:\My Apps\a.exe gives "C:\My Apps\a.exe" "%1".
    return L"\"" + executable_path + L"\" \"%1\"";
}

std::wstring icon_text(const std::wstring& executable_path)
{
    return L"\"" + executable_path + L"\",0";
}

std::wstring executable_name(const std::wstring& executable_path)
{
    // Either separator counts, so C:\x/a.exe gives a.exe; a path ending in a separator gives an
    // empty name.
    const std::size_t cut = executable_path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? executable_path : executable_path.substr(cut + 1);
}

std::vector<RegistryWrite> windows_registration_plan(const std::wstring& executable_path)
{
    const std::wstring classes = L"Software\\Classes\\";
    const std::wstring prog_id_key = classes + PROG_ID;
    const std::wstring application_key = classes + L"Applications\\" + executable_name(executable_path);
    const std::wstring capabilities = std::wstring(L"Software\\") + APP_NAME + L"\\Capabilities";
    const std::wstring command = open_command(executable_path);

    std::vector<RegistryWrite> plan {
        {prog_id_key, L"", L"압축 파일"},
        {prog_id_key + L"\\DefaultIcon", L"", icon_text(executable_path)},
        {prog_id_key + L"\\shell\\open\\command", L"", command},
        {prog_id_key + L"\\shell\\extract", L"MUIVerb", std::wstring(APP_NAME) + L"으로 압축 해제"},
        {prog_id_key + L"\\shell\\extract", L"Icon", executable_path},
        {prog_id_key + L"\\shell\\extract\\command", L"", command},
        {application_key, L"FriendlyAppName", APP_NAME},
        {application_key + L"\\shell\\open\\command", L"", command},
        {capabilities, L"ApplicationName", APP_NAME},
        {capabilities, L"ApplicationDescription", L"압축 파일 생성 및 해제 프로그램"},
    };
    for (const wchar_t* extension : ARCHIVE_EXTENSIONS) {
        // The program is added as a value name with empty data beside other candidates; the
        // extension's own default value is left alone.
        plan.push_back({classes + extension + L"\\OpenWithProgids", PROG_ID, L""});
        plan.push_back({capabilities + L"\\FileAssociations", extension, PROG_ID});
    }
    // This value points at the capabilities key, so it comes last: a run that fails earlier never
    // announces a half-written key.
    plan.push_back({L"Software\\RegisteredApplications", APP_NAME, capabilities});
    return plan;
}

WindowsRegistrationOutcome apply_windows_registration(const std::vector<RegistryWrite>& plan, WindowsShell& shell)
{
    WindowsRegistrationOutcome outcome;
    for (const RegistryWrite& write : plan) {
        try {
            shell.set_value(write.key_path, write.name, write.value);
        } catch (const RegistryError& error) {
            // Nothing is rolled back: earlier writes stay, and writes_done has not counted the one
            // that failed.
            outcome.error_description = error.description;
            return outcome;
        }
        ++outcome.writes_done;
    }
    shell.refresh_shell_icons();
    outcome.ok = true;
    return outcome;
}

}  // namespace system_integration
