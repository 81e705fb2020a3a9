/*
 * Implements the application's environment interface for Windows, mostly as thin calls into Win32
 * and into helpers of the base and platform layers. Calls that delete or overwrite a file first
 * clear its attributes, so a read-only or hidden file does not block them. Folder lookups read the
 * shell's registry record and ask the shell only when that record is missing or unusable.
 * Temporary folders are made by trying numbered names until one is newly created; TempBase and
 * TempSeed can change the base folder and the starting number.
 */
#include "platform/win32/WinAppEnvironment.h"

#include "base/CommandLine.h"
#include "base/PathText.h"
#include "base/SampledDigest.h"
#include "platform/Resources.h"
#include "platform/win32/ModulePath.h"
#include "platform/win32/Shortcuts.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinRegistry.h"
#include "platform/win32/WinShell.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>

namespace {

// Only an existing path is touched; resetting it to FILE_ATTRIBUTE_NORMAL removes the read-only,
// hidden and system flags that would make deleting or overwriting fail.
void ClearAttributes(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A folder as the shell records it (for the user or the machine), so the shell
// library need not load before the window shows; the shell is asked when the
// record is missing or unusable.
std::string ShellFolder(TRegistryRoot root, const char* valueName, int csidl)
{
    TWinRegistry registry;
    TRegistryValue value;
    if (registry.ReadRegistry(root,
                              "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                              valueName, {}, TRegistryKind::Text, value) &&
        !value.Text.empty()) {
        wchar_t expanded[MAX_PATH + 1] = {};
        // The returned length counts the terminator and exceeds the buffer when the text did not
        // fit, so a usable length lies between 1 and MAX_PATH + 1.
        const DWORD length = ExpandEnvironmentStringsW(Widen(value.Text).c_str(), expanded, MAX_PATH + 1);
        const std::string folder = ExcludeTrailingDelimiter(Narrow(expanded));
        const std::string drive = ExtractFileDrive(folder);
        // The expanded folder is used only when it fitted, has no '%' left over from an unknown
        // variable, and has a non-empty drive part with a backslash right after it; a bare drive
        // with nothing after it fails.
        if (length > 0 && length <= MAX_PATH + 1 && folder.find('%') == std::string::npos && !drive.empty() &&
            folder.size() > drive.size() && folder[drive.size()] == '\\')
            return folder;
    }
    return SpecialFolder(csidl);
}

} // namespace

IResources& TWinAppEnvironment::Resources() { return ProgramResources(); }

std::string TWinAppEnvironment::ExePath() { return ExecutablePath(); }

std::vector<std::string> TWinAppEnvironment::Parameters()
{
    // Split here rather than by the shell library, which would load before the window shows.
    std::vector<std::string> arguments = SplitCommandLine(Narrow(GetCommandLineW()));
    arguments.erase(arguments.begin());
    return arguments;
}

std::string TWinAppEnvironment::FileVersion(const std::string& file)
{
    const std::wstring path = Widen(file);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return {};
    std::string block(size, '\0');
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", info->dwFileVersionMS >> 16, info->dwFileVersionMS & 0xFFFF,
                  info->dwFileVersionLS >> 16, info->dwFileVersionLS & 0xFFFF);
    return text;
}

bool TWinAppEnvironment::CreateFolder(const std::string& folder)
{
    // Creates one level only; an existing folder or a missing parent makes CreateDirectoryW fail,
    // and the result is false.
    return CreateDirectoryW(Widen(ExcludeTrailingDelimiter(folder)).c_str(), nullptr) != 0;
}

bool TWinAppEnvironment::ForceFolder(const std::string& folder)
{
    const std::string bare = ExcludeTrailingDelimiter(folder);
    if (bare.empty() || files_.DirectoryExists(bare))
        return !bare.empty();
    const std::string parent = ExtractFileDir(bare);
    // A drive root ("C:") or share root cannot be created; stop there.
    if (!parent.empty() && parent != bare && parent.size() > 2 && !ForceFolder(parent))
        return false;
    // For "C:\a\b" with neither folder present, the recursion creates "C:\a" (its parent "C:" is
    // not recursed into) and then "C:\a\b".
    CreateDirectoryW(Widen(bare).c_str(), nullptr);
    // The result is checked on disk rather than taken from CreateDirectoryW, so a folder another
    // process made in the meantime still counts.
    return files_.DirectoryExists(bare);
}

bool TWinAppEnvironment::RemoveFile(const std::string& file)
{
    const std::wstring path = Widen(file);
    ClearAttributes(path);
    return DeleteFileW(path.c_str()) != 0;
}

bool TWinAppEnvironment::CopyFileOver(const std::string& source, const std::string& destination)
{
    const std::wstring target = Widen(destination);
    ClearAttributes(target);
    return CopyFileW(Widen(source).c_str(), target.c_str(), FALSE) != 0;
}

bool TWinAppEnvironment::ReadFile(const std::string& file, std::string& bytes)
{
    TWinHandle handle(CreateFileW(Widen(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.Valid())
        return false;
    bytes.clear();
    char buffer[65536];
    DWORD read = 0;
    // Reads 64 KiB at a time until a read fails or returns no bytes, which marks the end of the
    // file; bytes is replaced, not appended to.
    while (::ReadFile(handle.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    return true;
}

bool TWinAppEnvironment::WriteFile(const std::string& file, const std::string& bytes)
{
    const std::wstring path = Widen(file);
    ClearAttributes(path);
    // CREATE_ALWAYS truncates an existing file, and a share mode of 0 keeps other handles out
    // while writing; success needs every byte written by the one call.
    TWinHandle handle(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.Valid())
        return false;
    DWORD written = 0;
    return ::WriteFile(handle.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::string TWinAppEnvironment::FileHash(const std::string& file) { return SampledFileDigest(file); }

std::string TWinAppEnvironment::TempFileName() { return ::TempFileName("", false); }

std::string TWinAppEnvironment::CreateTempFolder()
{
    // A create-new call on a fresh name each time: the folder is ours alone,
    // never a name another process could have taken in between.
    const std::string base = TempBase.empty() ? TempDir() : IncludeTrailingDelimiter(TempBase);
    // Without TempSeed, both the tick count and the process id, shifted up 16 bits, feed the
    // starting number.
    const std::uint32_t seed = TempSeed ? TempSeed() : GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (std::uint32_t attempt = 0; attempt < 1000; ++attempt) {
        char name[16];
        // Only the low 20 bits of seed plus attempt are used: seed 0x0001ABCD gives "vlt1ABCD" on
        // the first attempt and "vlt1ABCE" on the next.
        std::snprintf(name, sizeof name, "vlt%05lX", static_cast<unsigned long>((seed + attempt) & 0xFFFFF));
        const std::string folder = base + name;
        if (CreateDirectoryW(Widen(folder).c_str(), nullptr))
            return folder + "\\";
        // A taken name moves on to the next number; any other error ends the search with an empty
        // result, as do 1000 taken names.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

void TWinAppEnvironment::DeleteTree(const std::string& folder) { ::DeleteTree(folder); }

std::string TWinAppEnvironment::ShortcutTarget(const std::string& linkFile) { return ::ShortcutTarget(linkFile); }

std::string TWinAppEnvironment::AppDataFolder()
{
    return ShellFolder(TRegistryRoot::CurrentUser, "AppData", CSIDL_APPDATA);
}

std::string TWinAppEnvironment::CommonDesktopFolder()
{
    return ShellFolder(TRegistryRoot::LocalMachine, "Common Desktop", CSIDL_COMMON_DESKTOPDIRECTORY);
}

std::string TWinAppEnvironment::CommonProgramsFolder()
{
    return ShellFolder(TRegistryRoot::LocalMachine, "Common Programs", CSIDL_COMMON_PROGRAMS);
}

// Integer division rounds down: 8589934592 bytes give 8192.
std::uint64_t TWinAppEnvironment::TotalMemoryMiB() { return TotalMemory() / (1024 * 1024); }

bool TWinAppEnvironment::IsUefiFirmware() { return ::IsUefiFirmware(); }

void TWinAppEnvironment::ShowInformation(const std::string& text)
{
    MessageBoxW(nullptr, Widen(text).c_str(), L"", MB_OK | MB_ICONINFORMATION);
}

void TWinAppEnvironment::ShowWarning(const std::string& text)
{
    MessageBoxW(nullptr, Widen(text).c_str(), L"", MB_OK | MB_ICONWARNING);
}

void TWinAppEnvironment::SelectInExplorer(const std::string& file) { ::SelectInExplorer(file); }

// ExitProcess ends the process with code 0 without unwinding the calling stack, so destructors of
// local objects do not run.
void TWinAppEnvironment::Terminate() { ExitProcess(0); }
