#include "platform/win32/WinShell.h"

#include "base/PathText.h"
#include "base/WindowsVersion.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

namespace {

using TWow64Disable = BOOL(WINAPI*)(PVOID*);
using TWow64Revert = BOOL(WINAPI*)(PVOID);

template <typename F>
F KernelFunction(const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

void* gSavedRedirection = nullptr;

bool ShellExecuteOk(const wchar_t* verb, const std::string& file, const std::string& parameters,
                    const std::string& folder, int show)
{
    const std::wstring f = Widen(file), p = Widen(parameters), d = Widen(folder);
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, verb, f.c_str(), p.empty() ? nullptr : p.c_str(), d.empty() ? nullptr : d.c_str(), show));
    return result > 32;
}

// COM for the calling thread, for as long as the owner lives.
class TComScope {
public:
    TComScope() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~TComScope()
    {
        if (initialised_)
            CoUninitialize();
    }
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;

private:
    bool initialised_;
};

template <typename T>
class TComPtr {
public:
    TComPtr() = default;
    ~TComPtr()
    {
        if (p_)
            p_->Release();
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

BOOL CALLBACK FindWindowOfProcess(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<std::pair<DWORD, HWND>*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->first && IsWindowVisible(window) && IsWindowEnabled(window)) {
        search->second = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

bool OpenDocument(const std::string& path) { return ShellExecuteOk(nullptr, path, {}, {}, SW_SHOWNORMAL); }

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

std::string WithoutX86Folder(const std::string& path)
{
    static const std::string x86 = " (x86)\\";
    std::string out;
    size_t at = 0;
    while (at < path.size()) {
        if (at + x86.size() <= path.size() && SameText(std::string_view(path).substr(at, x86.size()), x86)) {
            out += '\\';
            at += x86.size();
        } else {
            out += path[at++];
        }
    }
    return out;
}

std::string ShortcutTarget(const std::string& linkFile)
{
    TComScope com;
    TComPtr<IShellLinkW> link;
    TComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Out()))) ||
        FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out()))) ||
        FAILED(file->Load(Widen(linkFile).c_str(), STGM_READ)))
        return {};
    wchar_t path[MAX_PATH + 1] = {};
    if (FAILED(link->GetPath(path, MAX_PATH, nullptr, 0)) || path[0] == 0)
        return {};
    const std::string target = Narrow(path);
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return target;
    return WithoutX86Folder(target);
}

bool CreateShortcut(const std::string& linkFile, const std::string& target, const std::string& description,
                    int iconIndex, const std::string& iconFile, const std::string& arguments,
                    const std::string& workDir)
{
    TComScope com;
    TComPtr<IShellLinkW> link;
    TComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Out()))))
        return false;
    link->SetPath(Widen(target).c_str());
    link->SetDescription(Widen(description).c_str());
    link->SetWorkingDirectory(Widen(workDir).c_str());
    link->SetArguments(Widen(arguments).c_str());
    if (!iconFile.empty() && iconIndex >= 0)
        link->SetIconLocation(Widen(iconFile).c_str(), iconIndex);
    return SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out()))) &&
           SUCCEEDED(file->Save(Widen(linkFile).c_str(), TRUE));
}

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

bool BringToFront(void* window)
{
    const auto target = static_cast<HWND>(window);
    if (!IsWindow(target))
        return false;
    const DWORD ours = GetCurrentThreadId();
    const DWORD theirs = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const bool attach = theirs != 0 && theirs != ours && AttachThreadInput(ours, theirs, TRUE);
    ShowWindow(target, IsIconic(target) ? SW_RESTORE : SW_SHOW);
    const bool front = SetForegroundWindow(target) != 0;
    BringWindowToTop(target);
    if (attach)
        AttachThreadInput(ours, theirs, FALSE);
    return front;
}

void* FindProcessWindow(uint32_t processId)
{
    if (processId == 0)
        return nullptr;
    std::pair<DWORD, HWND> search{processId, nullptr};
    EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

bool EnablePrivilege(const std::string& name, bool enable, std::string* error)
{
    if (GetVersion() & 0x80000000u) // Windows 9x has no privileges
        return true;
    HANDLE rawToken = nullptr;
    TOKEN_PRIVILEGES change{};
    change.PrivilegeCount = 1;
    change.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    bool ok = OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &rawToken);
    const TWinHandle token(rawToken);
    ok = ok && LookupPrivilegeValueW(nullptr, Widen(name).c_str(), &change.Privileges[0].Luid);
    if (ok) {
        SetLastError(ERROR_SUCCESS);
        AdjustTokenPrivileges(token.Get(), FALSE, &change, sizeof change, nullptr, nullptr);
    }
    const DWORD code = GetLastError();
    ok = ok && code == ERROR_SUCCESS;
    if (!ok && error)
        *error = SystemMessage(code);
    return ok;
}

bool DisableWow64Redirection()
{
    if (const auto disable = KernelFunction<TWow64Disable>("Wow64DisableWow64FsRedirection"))
        disable(&gSavedRedirection);
    return true;
}

bool RevertWow64Redirection()
{
    if (const auto revert = KernelFunction<TWow64Revert>("Wow64RevertWow64FsRedirection"))
        revert(gSavedRedirection);
    return true;
}

TWow64RedirectionOff::TWow64RedirectionOff()
{
    if (const auto disable = KernelFunction<TWow64Disable>("Wow64DisableWow64FsRedirection"))
        off_ = disable(&old_) != 0;
}

TWow64RedirectionOff::~TWow64RedirectionOff()
{
    if (!off_)
        return;
    if (const auto revert = KernelFunction<TWow64Revert>("Wow64RevertWow64FsRedirection"))
        revert(old_);
}
