/*
 * Answers questions about the running Windows: version, WOW64 status, product name, firmware type,
 * physical memory, number separators and error texts. Export looks functions up in modules already
 * loaded, so calls that a given Windows may lack are made only when found. TWinSystemInfo forwards
 * to the free functions of the same names.
 */
#include "platform/win32/WinSystemInfo.h"

#include "base/WindowsVersion.h"
#include "platform/ThreadError.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinRegistry.h"
#include "platform/win32/WinText.h"

#include <windows.h>

namespace {

// GetModuleHandleW does not load anything, so a module not already in the process gives null. The
// cast goes through void* to reach the requested function pointer type.
template <typename F>
F Export(const wchar_t* module, const char* name)
{
    const HMODULE handle = GetModuleHandleW(module);
    return handle ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : nullptr;
}

bool MemoryStatus(MEMORYSTATUSEX& status)
{
    status = {};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) != 0;
}

// The returned length counts the terminating zero, so 2 means one character. A failure (0), an
// empty answer (1) or a separator longer than 7 characters, which does not fit the buffer, gives
// the fallback.
std::string LocaleText(LCTYPE type, const char* fallback)
{
    wchar_t text[8] = {};
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 8);
    return length > 1 ? Narrow(std::wstring_view(text, static_cast<size_t>(length - 1))) : fallback;
}

} // namespace

TWindowsVersion CurrentWindowsVersion()
{
    // GetVersionEx answers 6.2 on later Windows unless the manifest names them; the kernel does not.
    using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    const auto rtlGetVersion = Export<TRtlGetVersion>(L"ntdll.dll", "RtlGetVersion");
    // RtlGetVersion returns 0 on success. Otherwise the structure is reset and GetVersionExW fills
    // it instead.
    if (!rtlGetVersion || rtlGetVersion(&info) != 0) {
        info = {};
        info.dwOSVersionInfoSize = sizeof info;
        GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
    }
    TWindowsVersion version;
    version.Major = static_cast<int>(info.dwMajorVersion);
    version.Minor = static_cast<int>(info.dwMinorVersion);
    version.ServicePack = info.wServicePackMajor;
    version.Build = static_cast<int>(info.dwBuildNumber);
    version.Server = info.wProductType != VER_NT_WORKSTATION;
    version.ServerR2 = GetSystemMetrics(SM_SERVERR2) != 0;
    return version;
}

bool IsWow64()
{
    using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
    const auto isWow64Process = Export<TIsWow64Process>(L"kernel32.dll", "IsWow64Process");
    BOOL wow64 = FALSE;
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string WindowsProductName()
{
    TWinRegistry registry;
    TRegistryValue name;
    // When the key is missing, ReadRegistry returns true with the empty default; when only the
    // value is missing, it returns true with empty text. The empty check below catches both cases.
    if (registry.ReadRegistry(TRegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                              "ProductName", {}, TRegistryKind::Text, name) &&
        !name.Text.empty())
        return name.Text;
    return WindowsName(CurrentWindowsVersion());
}

bool IsUefiFirmware()
{
    using TGetFirmwareVariable = DWORD(WINAPI*)(LPCWSTR, LPCWSTR, PVOID, DWORD);
    const auto query = Export<TGetFirmwareVariable>(L"kernel32.dll", "GetFirmwareEnvironmentVariableW");
    if (!query)
        return false;
    // BIOS firmware has no variables at all: the query is an invalid function there.
    query(L"", L"{00000000-0000-0000-0000-000000000000}", nullptr, 0);
    // Only ERROR_INVALID_FUNCTION means BIOS; any other error, such as a variable not being found,
    // counts as UEFI.
    return GetLastError() != ERROR_INVALID_FUNCTION;
}

uint64_t TotalMemory()
{
    MEMORYSTATUSEX status;
    return MemoryStatus(status) ? status.ullTotalPhys : 0;
}

uint64_t AvailableMemory()
{
    MEMORYSTATUSEX status;
    return MemoryStatus(status) ? status.ullAvailPhys : 0;
}

TNumberFormat SystemNumberFormat()
{
    return {LocaleText(LOCALE_STHOUSAND, ","), LocaleText(LOCALE_SDECIMAL, ".")};
}

std::string SystemErrorText(std::uint32_t code)
{
    return SystemMessage(code);
}

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, which is freed with
// LocalFree. Trailing line breaks and spaces are trimmed, and a code without system text becomes
// "error " followed by the number.
std::string SystemMessage(uint32_t code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
    if (text)
        LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : Narrow(message);
}

TWindowsVersion TWinSystemInfo::WindowsVersion() { return CurrentWindowsVersion(); }
bool TWinSystemInfo::IsWow64() { return ::IsWow64(); }
std::string TWinSystemInfo::SystemDir() { return ::SystemDir(); }
