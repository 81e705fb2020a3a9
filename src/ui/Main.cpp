#include "base/PathText.h"
#include "core/AppConfig.h"
#include "core/BuiltinManifest.h"
#include "imaging/win32/WinWimgapi.h"
#include "net/UpdateClass.h"
#include "net/win32/WinUpdateHost.h"
#include "platform/FileSystem.h"
#include "platform/win32/GdiPlus.h"
#include "platform/win32/ProcessWindows.h"
#include "platform/win32/WinAppEnvironment.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinShell.h"
#include "platform/win32/WinText.h"
#include "tools/SevenZipClass.h"
#include "ui/ProgramShortcuts.h"
#include "ui/Veltra.h"
#include "ui/logic/StartCommand.h"

#include <thread>

namespace {

constexpr const wchar_t* kMutexName = L"{8A4BE8DE-92CB-4DD6-8E18-2A9DF6EF2C9C}";
constexpr const char* kNoRoot = "磁盘空间不足，请清理后再运行程序。";
constexpr const char* kNotLocal = "请在本地磁盘运行本程序。";

// The first instance's main window comes to the front instead of a second one.
void ShowFirstInstance()
{
    if (HWND window = FindWindowW(L"TVeltra", nullptr)) {
        SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
        BringToFront(window);
    }
}

// The root copy gets the shortcuts and takes over, told which copy started it.
void HandOverToRoot(TAppConfig& config, const std::string& self)
{
    const std::string installed = config.Root + "Veltra.exe";
    CreateProgramShortcuts(config, installed);
    StartAndExit(installed, "\"" + self + "\"");
}

// bringToFront: an older copy handed over to this one. mutex: the single
// instance's, closed before a program that replaced this one starts.
int RunMainWindow(int showCommand, bool bringToFront, TWinHandle& mutex)
{
    TGdiPlusSession gdiplus;
    TVeltra mainForm;
    mainForm.CloseInstanceMutex = [&mutex] { mutex.Reset(); };
    if (!mainForm.Create())
        return 1;
    mainForm.Show(showCommand, bringToFront);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A program file replaced during the run: its successor takes over now.
    mainForm.StartReplacedProgram();
    return static_cast<int>(message.wParam);
}

// A program started by the one it replaced removes the set-aside old file,
// waiting while the old process still ends.
void RemoveReplacedProgram(const std::string& self, const std::vector<std::string>& parameters)
{
    if (parameters.size() != 1)
        return;
    std::thread([self, old = parameters[0]] {
        TWinUpdateHost host{TUpdateHostHooks{}};
        RemoveSetAsideProgram(host, self, old);
    }).detach();
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    // The configuration exists before any window and goes after the last.
    TWinAppEnvironment environment;
    TAppConfig config(environment, ProgramBuiltinEntries());
    AppConfig = &config;
    // The carried download engine comes out of its archive through the 7-Zip library restored just before.
    TSevenZipClass sevenZip(config, environment);
    config.ExtractComponents = [&sevenZip](const std::string& archive, const std::string& folder,
                                           const std::vector<std::string>& names,
                                           const std::string& password) {
        std::string error;
        return sevenZip.Extract(archive, folder, names, password, error);
    };
    struct TReset {
        ~TReset() { AppConfig = nullptr; }
    } reset;

    const std::string self = environment.ExePath();
    const TStartCommand command = ParseStartCommand(environment.Parameters(), [&](const std::string& path) {
        return environment.Files().FileExists(path);
    });
    config.InstallRun = command.Kind == TStartKind::Install;
    // The install run, the deferred install report and the uninstall run come with the setup and
    // reporting parts of the program; until then such a start ends here.
    if (command.Kind == TStartKind::Install || command.Kind == TStartKind::Report ||
        command.Kind == TStartKind::Uninstall)
        return 0;

    TWinHandle mutex(CreateMutexW(nullptr, FALSE, kMutexName));
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        ShowFirstInstance();
        return 0;
    }
    if (!config.ChooseRoot()) {
        environment.ShowInformation(kNoRoot);
        return 0;
    }
    if (!config.PrepareProgramFolder(false))
        return 0;
    if (!SameText(self, config.Root + "Veltra.exe")) {
        mutex.Reset();
        HandOverToRoot(config, self);
        return 0;
    }
    const std::string drive = ExtractFileDrive(self);
    if (drive.empty() || !environment.Files().DirectoryExists(drive + "\\")) {
        environment.ShowInformation(kNotLocal);
        return 0;
    }
    RemoveReplacedProgram(self, environment.Parameters());
    const int result = RunMainWindow(showCommand, environment.Parameters().size() == 1, mutex);
    UnloadWimgapi();
    return result;
}
