// The real Veltra.exe, copied into a folder of its own and started twice.
#include "support/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

fs::path BuiltProgram()
{
    wchar_t path[MAX_PATH];
    fs::path own(std::wstring(path, GetModuleFileNameW(nullptr, path, MAX_PATH)));
    return own.parent_path() / L"Veltra.exe";
}

struct TProcess {
    PROCESS_INFORMATION info{};
    bool Start(const fs::path& exe)
    {
        std::wstring command = L"\"" + exe.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              exe.parent_path().wstring().c_str(), &startup, &info) != 0;
    }
    ~TProcess()
    {
        if (info.hProcess) {
            if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(info.hProcess, 1);
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
    }
};

HWND WaitForMainWindow(DWORD processId)
{
    for (int i = 0; i < 300; ++i) {
        for (HWND w = FindWindowExW(nullptr, nullptr, L"TVeltra", nullptr); w;
             w = FindWindowExW(nullptr, w, L"TVeltra", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == processId)
                return w;
        }
        Sleep(50);
    }
    return nullptr;
}

TEST(ProgramStart, ASecondInstanceEndsAndTheFirstPreparedItsFolder)
{
    TTempFolder folder;
    const fs::path exe = fs::path(TTempFolder::ToU8(folder.Path("Veltra.exe")));
    fs::copy_file(BuiltProgram(), exe);

    TProcess first;
    ASSERT_TRUE(first.Start(exe));
    HWND window = WaitForMainWindow(first.info.dwProcessId);
    ASSERT_NE(window, nullptr);
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(caption, L"Veltra U盘启动工具");
    // The installed copy recorded itself and wrote out the carried 7-Zip library.
    EXPECT_TRUE(fs::exists(exe.parent_path() / L"Data" / L"Hash"));
    EXPECT_TRUE(fs::exists(exe.parent_path() / L"Data" / L"Bin" / L"7za.dll"));

    TProcess second;
    ASSERT_TRUE(second.Start(exe));
    ASSERT_EQ(WaitForSingleObject(second.info.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(second.info.hProcess, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(WaitForSingleObject(first.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)); // still running

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(first.info.hProcess, 20000), WAIT_OBJECT_0);
}

} // namespace
