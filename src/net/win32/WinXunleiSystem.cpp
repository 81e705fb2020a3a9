/*
 * Fills a TXunleiSystem from Windows calls: an engine loader that goes through
 * TXlLibraryEngine::Load and its component check, the tick count and Sleep, and a file-size
 * reader, with firewall and runner stored as plain pointers.
 */
#include "net/win32/WinXunleiSystem.h"

#include "net/win32/XlLibraryEngine.h"
#include "platform/win32/WinText.h"

#include <windows.h>

TXunleiSystem WinXunleiSystem(TAppConfig& config, IFirewallPolicy& firewall, TProcessRunner& runner)
{
    TXunleiSystem system;
    system.LoadEngine = [&config](const std::string& path) -> std::unique_ptr<IXlEngine> {
        // Only the engine is passed on; the reason for a failed load is dropped here.
        std::string lastError;
        return TXlLibraryEngine::Load(config, path, lastError);
    };
    system.Firewall = &firewall;
    system.Runner = &runner;
    system.Tick = [] { return static_cast<std::uint32_t>(GetTickCount()); };
    system.Sleep = [](std::uint32_t ms) { ::Sleep(ms); };
    system.FileSize = [](const std::string& file, std::int64_t& size) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(Widen(file).c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return false;
        // The size's two 32-bit halves joined: high 1 and low 16 give 4294967312 bytes.
        size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                         data.nFileSizeLow);
        return true;
    };
    return system;
}
