/*
 * Answers two questions about the running Windows, using its version, registry values and files in
 * the system folder. All of these are read through the system, registry and file interfaces passed
 * in by the caller.
 */
#include "core/WindowsFacts.h"

#include "base/PathText.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"

bool ExFatSupported(ISystemInfo& system, IFileSystem& files, std::string& message)
{
    message.clear();
    const TWindowsVersion version = system.WindowsVersion();
    // Version 6.0 and later need no further check. Below that, a version that fails
    // WindowsAtLeast(5, 1, 2) is refused at once; the rest qualify only when the exFAT driver file
    // is in the system's drivers folder.
    if (WindowsAtLeast(version, 6, 0))
        return true;
    if (!WindowsAtLeast(version, 5, 1, 2)) {
        message = "当前操作系统不支持ExFat文件系统。";
        return false;
    }
    if (files.NativeFileExists(IncludeTrailingDelimiter(system.SystemDir()) + "drivers\\exfat.sys"))
        return true;
    message = "当前操作系统需要补丁KB955704的支持才能使用ExFat文件系统。";
    return false;
}

bool IsWinPE(ISystemInfo& system, IRegistry& registry, IFileSystem& files)
{
    // The checks run from surest to weakest: the MiniNT key, then "minint" in the start options,
    // then a missing or zero install date, and last the two PE helper programs.
    const TRegistryRoot machine = TRegistryRoot::LocalMachine;
    if (registry.RegistryKeyExists(machine, "SYSTEM\\CurrentControlSet\\Control\\MiniNT"))
        return true;

    TRegistryValue options;
    if (registry.ReadRegistry(machine, "SYSTEM\\CurrentControlSet\\Control", "SystemStartOptions", {},
                              TRegistryKind::Text, options) &&
        ContainsText(options.Text, "minint"))
        return true;

    // A finished setup records when it ran; PE never does.
    TRegistryValue installDate;
    if (!registry.ReadRegistry(machine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "InstallDate", {},
                               TRegistryKind::Integer, installDate) ||
        installDate.Integer == 0)
        return true;

    const std::string systemDir = IncludeTrailingDelimiter(system.SystemDir());
    // Both helper files must exist; one alone is not taken as PE.
    return files.NativeFileExists(systemDir + "WPEInit.exe") &&
           files.NativeFileExists(systemDir + "WPEUtil.exe");
}
