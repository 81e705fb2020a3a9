// The emulator's stand-in (myqemu.exe): checks the command line the adapter
// builds, then opens a visible top-level window and runs until the window is
// closed or the process is ended. Like the emulator it names its window
// itself, once more a little later. When the window closes it writes the
// title the window had last to "myqemu-title.txt" in the state folder, so a
// test sees what the adapter made of it.
#include "StandIns.h"

#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include "base/Utf.h"

#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

fs::path U8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

bool ValidArguments(const std::vector<std::string>& args, TStandInRun& run)
{
    // -L <folder> -m <MiB> -localtime <firmware option> -snapshot -hda \\.\PhysicalDrive<n> -boot c
    if (args.size() != 12 || args[0] != "-L" || args[2] != "-m" || args[4] != "-localtime" ||
        args[7] != "-snapshot" || args[8] != "-hda" || args[10] != "-boot" || args[11] != "c")
        return false;
    const std::string& memory = args[3];
    if (memory.empty() || memory.find_first_not_of("0123456789") != std::string::npos ||
        std::stoll(memory) < 1)
        return false;
    const std::string drive = "\\\\.\\PhysicalDrive";
    if (args[9].rfind(drive, 0) != 0 || args[9].size() == drive.size() ||
        args[9].find_first_not_of("0123456789", drive.size()) != std::string::npos)
        return false;
    const fs::path folder = U8(run.HostPath(args[1]));
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return false;
    if (args[5] == "-vga")
        return args[6] == "std";
    return args[5] == "-bios" && (args[6] == "efi64.bin" || args[6] == "efi32.bin") &&
           fs::is_regular_file(folder / U8(args[6]), error);
}

#ifdef _WIN32

constexpr wchar_t kWindowClass[] = L"VeltraStandInQemu";
constexpr UINT_PTR kRenameTimer = 1;
// The emulator names its window again once it has started the machine.
constexpr UINT kRenameAfterMs = 200;
constexpr wchar_t kOwnTitle[] = L"QEMU";

std::string* titleFile = nullptr;

LRESULT CALLBACK EmulatorWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        KillTimer(window, kRenameTimer);
        SetWindowTextW(window, kOwnTitle);
        return 0;
    case WM_DESTROY: {
        wchar_t title[256] = {};
        GetWindowTextW(window, title, 256);
        std::ofstream(U8(*titleFile), std::ios::binary | std::ios::trunc)
            << Utf16ToUtf8(reinterpret_cast<const char16_t*>(title));
        PostQuitMessage(0);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int RunWindow(TStandInRun& run)
{
    std::string file = run.StateFolder + "\\myqemu-title.txt";
    titleFile = &file;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = EmulatorWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, kWindowClass, kOwnTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                        640, 480, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return 3;
    SetTimer(window, kRenameTimer, kRenameAfterMs, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

#endif

} // namespace

int StandInQemu(const std::vector<std::string>& args, TStandInRun& run)
{
    if (!ValidArguments(args, run)) {
        run.Output = "qemu: invalid command line\r\n";
        return 2;
    }
#ifdef _WIN32
    return RunWindow(run);
#else
    // No windows here: the emulator starts and is closed at once.
    return 0;
#endif
}
