/*
 * Hands files and folders to the Windows shell through ShellExecuteW: opening a document with its
 * default verb, exploring a folder, selecting a file in an Explorer window, and starting a program
 * before ending this one. ShellExecuteOk converts the narrow arguments and passes empty parameters
 * or folder as null. It counts a return above 32 as success, as ShellExecute defines.
 */
#include "platform/win32/WinShell.h"

#include "base/PathText.h"
#include "base/WindowsVersion.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <shellapi.h>

namespace {

bool ShellExecuteOk(const wchar_t* verb, const std::string& file, const std::string& parameters,
                    const std::string& folder, int show)
{
    const std::wstring f = Widen(file), p = Widen(parameters), d = Widen(folder);
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, verb, f.c_str(), p.empty() ? nullptr : p.c_str(), d.empty() ? nullptr : d.c_str(), show));
    return result > 32;
}

} // namespace

bool OpenDocument(const std::string& path)
{
    return ShellExecuteOk(nullptr, path, {}, {}, SW_SHOWNORMAL);
}

bool ExploreFolder(const std::string& folder)
{
    return DirectoryExists(folder) && ShellExecuteOk(L"explore", folder, {}, {}, SW_SHOWNORMAL);
}

bool SelectInExplorer(const std::string& fileName)
{
    if (!FileExists(fileName))
        return false;
    // The name is quoted so that a comma in it cannot add switches of its own.
    return ShellExecuteOk(nullptr, IncludeTrailingDelimiter(WindowsDir()) + "explorer.exe",
                          "/n, /e, /select, \"" + fileName + "\"", {}, SW_SHOWNORMAL);
}

// Before Windows 6.0 the exit goes through PostQuitMessage, so the message loop ends the program.
// From 6.0 on, the process terminates itself with exit code 0 right after a successful start. If
// its own handle could not be opened, the program is started but this one keeps running.
void StartAndExit(const std::string& fileName, const std::string& parameters)
{
    const std::string folder = ExtractFileDir(fileName);
    if (!WindowsAtLeast(CurrentWindowsVersion(), 6, 0)) {
        if (ShellExecuteOk(nullptr, fileName, parameters, folder, SW_SHOWNORMAL))
            PostQuitMessage(0);
        return;
    }
    // The right to end ourselves is taken first, so nothing can stand between
    // the start and the exit.
    const TWinHandle self(OpenProcess(PROCESS_TERMINATE, FALSE, GetCurrentProcessId()));
    if (ShellExecuteOk(nullptr, fileName, parameters, folder, SW_SHOW) && self.Valid())
        TerminateProcess(self.Get(), 0);
}
