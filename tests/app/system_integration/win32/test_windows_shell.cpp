// The Win32 layer against wine's registry: HKEY_CURRENT_USER is redirected into a scratch
// key per test, so each test starts empty and reads back exactly what was written.

#include "system_integration/registry_plan.h"
#include "windows_shell_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace system_integration;

namespace {

const std::wstring kExe = L"C:\\Program Files\\MorvaneZIP\\MorvaneZIP.exe";

class ScratchRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Widening char by char is enough here because a test name is a C++ identifier in plain
        // ASCII.
        const std::wstring name = L"Software\\MorvaneScratch\\" + std::wstring(test.begin(), test.end());
        scratch_path = name;
        // This has to come before the override, since the path is resolved under the real
        // HKEY_CURRENT_USER. A failed assertion here keeps the test body from running.
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scratch, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, scratch), ERROR_SUCCESS);
    }

    void TearDown() override
    {
        // Restoring the root first lets the next SetUp resolve its path under the real key instead
        // of inside this scratch key.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(scratch);
    }

    // Reads a value below the scratch key: its type and text, or the error code.
    LONG read(const std::wstring& key, const std::wstring& name, DWORD* type, std::wstring* text) const
    {
        HKEY handle = nullptr;
        LONG status = RegOpenKeyExW(scratch, key.c_str(), 0, KEY_READ, &handle);
        if (status != ERROR_SUCCESS)
            return status;
        wchar_t buffer[1024];
        DWORD bytes = sizeof buffer;
        // A null name selects the key's default value. Text that does not fit into the 2048-byte
        // buffer comes back as an error code, with *text left as it was.
        status = RegQueryValueExW(handle, name.empty() ? nullptr : name.c_str(), nullptr, type,
                                  reinterpret_cast<BYTE*>(buffer), &bytes);
        RegCloseKey(handle);
        // The byte count includes the terminator the writer stored: "AB" takes 6 bytes, and 6 / 2
        // - 1 gives 2 characters.
        if (status == ERROR_SUCCESS)
            *text = std::wstring(buffer, bytes / sizeof(wchar_t) - 1);
        return status;
    }

    HKEY scratch = nullptr;
    std::wstring scratch_path;
};

std::wstring system_directory()
{
    wchar_t buffer[MAX_PATH];
    GetSystemDirectoryW(buffer, MAX_PATH);
    return buffer;
}

// A file that cannot be opened yields an empty string, so a log that was never written shows up as
// a failed search in the caller.
std::string read_file(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(ScratchRegistry, RegistrationWritesAll27ValuesAsStrings)
{
    win32::Win32Shell shell;
    const auto plan = windows_registration_plan(kExe);
    const WindowsRegistrationOutcome outcome = apply_windows_registration(plan, shell);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.writes_done, 27u);
    for (const RegistryWrite& write : plan) {
        DWORD type = 0;
        std::wstring text;
        ASSERT_EQ(read(write.key_path, write.name, &type, &text), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(text, write.value);
    }
    // An extension key's own default value is never written.
    DWORD type = 0;
    std::wstring text;
    // A missing key and a missing value both give this status, so the check holds whether or not
    // the key itself exists.
    EXPECT_EQ(read(L"Software\\Classes\\.zip", L"", &type, &text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(read(L"Software\\Classes\\MorvaneZIP.Archive\\shell\\open\\command", L"", &type, &text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"\"" + kExe + L"\" \"%1\"");
}

TEST_F(ScratchRegistry, FailingWriteStopsTheSequenceWithTheSystemsDescription)
{
    // A non-volatile key cannot be created below a volatile one: the first ".tgz" write fails.
    // (Its parents are made first, non-volatile: a volatile create would make them volatile too.)
    win32::set_value(HKEY_CURRENT_USER, L"Software\\Classes", L"marker", L"");
    HKEY volatile_key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\.tgz", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &volatile_key, nullptr),
              ERROR_SUCCESS);
    // Closing the handle does not remove the key; it stays in place to block the write below.
    RegCloseKey(volatile_key);

    win32::Win32Shell shell;
    const auto plan = windows_registration_plan(kExe);
    const WindowsRegistrationOutcome outcome = apply_windows_registration(plan, shell);
    EXPECT_FALSE(outcome.ok);
    // Rows 1 to 16, plan[0] to plan[15], succeed, and plan[16] is the write that fails.
    EXPECT_EQ(outcome.writes_done, 16u);
    EXPECT_FALSE(outcome.error_description.empty());
    EXPECT_EQ(outcome.error_description, win32::describe_error(ERROR_CHILD_MUST_BE_VOLATILE));

    DWORD type = 0;
    std::wstring text;
    EXPECT_EQ(read(plan[15].key_path, plan[15].name, &type, &text), ERROR_SUCCESS);  // row 16 written
    EXPECT_NE(read(plan[26].key_path, plan[26].name, &type, &text), ERROR_SUCCESS);  // row 27 never reached
}

TEST_F(ScratchRegistry, DefaultValueForAnEmptyName)
{
    win32::set_value(HKEY_CURRENT_USER, L"Software\\A\\B\\C", L"", L"텍스트");
    DWORD type = 0;
    std::wstring text;
    ASSERT_EQ(read(L"Software\\A\\B\\C", L"", &type, &text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"텍스트");
}

TEST(Ie4uinit, RunsFromTheSystemDirectoryWithShowAndIsOptional)
{
    const std::wstring target = system_directory() + L"\\ie4uinit.exe";
    wchar_t fake[MAX_PATH];
    ASSERT_NE(GetEnvironmentVariableW(L"MORVANE_FAKE_IE4UINIT", fake, MAX_PATH), 0u);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring log = std::wstring(temp) + L"ie4uinit.log";
    SetEnvironmentVariableW(L"MORVANE_IE4UINIT_LOG", log.c_str());
    // A log left by an earlier run could otherwise satisfy the search below.
    DeleteFileW(log.c_str());

    ASSERT_TRUE(CopyFileW(fake, target.c_str(), FALSE));
    EXPECT_TRUE(win32::run_ie4uinit_show());
    const std::string recorded = read_file(log);
    EXPECT_NE(recorded.find("ie4uinit.exe\" -show"), std::string::npos) << recorded;

    ASSERT_TRUE(DeleteFileW(target.c_str()));
    EXPECT_FALSE(win32::run_ie4uinit_show());
}

TEST_F(ScratchRegistry, MissingIe4uinitStillSucceeds)
{
    // The result is ignored because the file may already be gone.
    DeleteFileW((system_directory() + L"\\ie4uinit.exe").c_str());
    win32::Win32Shell shell;
    const WindowsRegistrationOutcome outcome = apply_windows_registration(windows_registration_plan(kExe), shell);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.writes_done, 27u);
}
