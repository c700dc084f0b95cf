// Stands in for the system's ie4uinit.exe: records its command line in the file named
// by MORVANE_IE4UINIT_LOG and writes to both output streams, which the caller discards.

#include <windows.h>

#include <cstdio>
#include <cwchar>

int main()
{
    std::printf("refreshing icons\n");
    std::fprintf(stderr, "some noise\n");
    wchar_t log_path[MAX_PATH];
    if (GetEnvironmentVariableW(L"MORVANE_IE4UINIT_LOG", log_path, MAX_PATH) == 0)
        return 3;
    FILE* log = _wfopen(log_path, L"w");
    if (!log)
        return 4;
    std::fwprintf(log, L"%ls", GetCommandLineW());
    std::fclose(log);
    return 7;  // a failing status, which the registration ignores
}
