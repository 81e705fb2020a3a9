// The real Veltra.exe, copied into a folder of its own and started twice.
#include "Version.h"
#include "base/SampledDigest.h"
#include "core/BuiltinManifest.h"
#include "support/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Veltra.exe is expected beside the test executable; the string takes the length
// GetModuleFileNameW returns, so the unused part of the buffer is left out.
fs::path BuiltProgram()
{
    wchar_t path[MAX_PATH];
    fs::path own(std::wstring(path, GetModuleFileNameW(nullptr, path, MAX_PATH)));
    return own.parent_path() / L"Veltra.exe";
}

// Owns the handles CreateProcessW returns; the destructor terminates a process still running (a
// zero wait gives WAIT_TIMEOUT), so a failed assertion does not leave the program open.
struct TProcess {
    PROCESS_INFORMATION info{};
    bool Start(const fs::path& exe)
    {
        // Quoting keeps a path with spaces as one argument; command.data() gives the writable
        // buffer CreateProcessW needs.
        std::wstring command = L"\"" + exe.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // The working directory is the copy's own folder, so the program's relative paths resolve
        // inside the temporary folder.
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
    // 300 rounds of 50 ms allow about 15 s; each round walks every top-level TVeltra window and
    // keeps only one from this process, so another running copy is not taken for it.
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

std::string FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string BuiltinDigest(const std::string& name)
{
    for (const TBuiltinEntry& entry : ProgramBuiltinEntries()) {
        if (entry.name == name)
            return entry.digest;
    }
    return {};
}

TEST(ProgramStart, ASecondInstanceEndsAndTheFirstPreparedItsFolder)
{
    TTempFolder folder;
    const fs::path exe = fs::path(TTempFolder::ToU8(folder.Path("Veltra.exe")));
    fs::copy_file(BuiltProgram(), exe);
    // The engine is overwritten before the first start so the test can check that this start
    // restores it.
    const fs::path engine = exe.parent_path() / L"Data" / L"Bin" / L"xldl.dll";
    fs::create_directories(engine.parent_path());
    std::ofstream(engine, std::ios::binary) << "a damaged engine";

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
    // The damaged engine came out of the carried archive: this build's xldl.dll, matching its built-in
    // fingerprint.
    const std::string expected = BuiltinDigest("Data\\Bin\\xldl.dll");
    // An empty digest would mean the entry is not built in, and the comparison below would prove
    // nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(SampledFileDigest(folder.Path("Data\\Bin\\xldl.dll")), expected);
    EXPECT_TRUE(FileBytes(engine) == FileBytes(BuiltProgram().parent_path() / L"xldl.dll")); // no dump of a DLL

    TProcess second;
    ASSERT_TRUE(second.Start(exe));
    // The second instance must end by itself within 20 s with exit code 0 while the first keeps
    // running.
    ASSERT_EQ(WaitForSingleObject(second.info.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(second.info.hProcess, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(WaitForSingleObject(first.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)); // still running

    // WM_CLOSE lets the first instance end normally; the wait checks that it does.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(first.info.hProcess, 20000), WAIT_OBJECT_0);
}

// The first window below parent whose class name (byClass) or text is name.
HWND FindChild(HWND parent, const wchar_t* name, bool byClass = false)
{
    struct TSearch {
        const wchar_t* name;
        bool byClass;
        HWND found;
    } search{name, byClass, nullptr};
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(param);
            wchar_t own[64] = {};
            // byClass picks which name is compared; a name of 64 or more characters is cut to 63
            // and so never matches.
            if (s->byClass)
                GetClassNameW(window, own, 64);
            else
                GetWindowTextW(window, own, 64);
            if (lstrcmpW(own, s->name) != 0)
                return TRUE;
            s->found = window;
            // Returning FALSE stops at the first match; EnumChildWindows also visits nested
            // children, so controls on the pages are found.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WaitUntil(const std::function<bool()>& done)
{
    // 200 rounds of 25 ms allow about 5 s, and one last check follows the loop.
    for (int i = 0; i < 200; ++i) {
        if (done())
            return true;
        Sleep(25);
    }
    return done();
}

// A click as the mouse gives it: press and release inside the control.
void ClickAt(HWND control)
{
    // Posted rather than sent so the test never blocks on the other process; (5, 5) lies inside
    // the control.
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

TEST(ProgramStart, MainWindowShowsItsPageButtonsPagesAndStatusLine)
{
    TTempFolder folder;
    const fs::path exe = fs::path(TTempFolder::ToU8(folder.Path("Veltra.exe")));
    fs::copy_file(BuiltProgram(), exe);
    TProcess program;
    ASSERT_TRUE(program.Start(exe));
    HWND window = WaitForMainWindow(program.info.dwProcessId);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window) != FALSE; }));

    for (const wchar_t* caption : {L"U盘启动", L"本地模式", L"访问官网"})
        EXPECT_NE(FindChild(window, caption), nullptr) << "button " << caption;
    const std::string version = VELTRA_VERSION_TEXT;
    const std::string twoParts = version.substr(0, version.find('.', version.find('.') + 1));
    // Copying char by char widens the text correctly only because a version is plain ASCII.
    const std::wstring versionLabel = L"v" + std::wstring(twoParts.begin(), twoParts.end());
    EXPECT_NE(FindChild(window, versionLabel.c_str()), nullptr) << "version label";
    // The full edition never probes the network: its status comes at once.
    EXPECT_TRUE(WaitUntil([&] { return FindChild(window, L"全部组件完整") != nullptr; })) << "status line";

    // Four pages, the USB page shown first.
    HWND usb = FindChild(window, L"TUSBDevice", true), local = FindChild(window, L"TLocalForm", true);
    ASSERT_NE(usb, nullptr);
    ASSERT_NE(local, nullptr);
    for (const wchar_t* other : {L"TReinstallMainForm", L"TBackupRestoreForm"}) {
        HWND hidden = FindChild(window, other, true);
        ASSERT_NE(hidden, nullptr) << other;
        EXPECT_FALSE(IsWindowVisible(hidden)) << other;
    }
    EXPECT_TRUE(IsWindowVisible(usb));
    EXPECT_FALSE(IsWindowVisible(local));

    // The local page's button switches pages; the USB page's switches back.
    ClickAt(FindChild(window, L"本地模式"));
    // The clicks are posted, so the switch is awaited instead of checked at once.
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(local) && !IsWindowVisible(usb); }));
    ClickAt(FindChild(window, L"U盘启动"));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(usb) && !IsWindowVisible(local); }));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(program.info.hProcess, 20000), WAIT_OBJECT_0);
}

} // namespace
