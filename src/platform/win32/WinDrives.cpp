/*
 * Answers drive questions on Windows: which roots exist, whether a drive's size can be read,
 * whether it is fixed and how much space it has. TWinDrives forwards its interface calls to the
 * free functions, so the seam and direct callers share one code path. The size queries check the
 * letter with DriveIndex first and run under TQuietErrors.
 */
#include "platform/win32/WinDrives.h"

#include "base/PathText.h"
#include "platform/win32/QuietErrors.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinText.h"

#include <windows.h>

namespace {

// Only the first character is used, so "E:\Data" gives the root "E:\".
std::wstring RootOf(const std::string& drive) { return Widen(std::string(1, drive[0]) + ":\\"); }

} // namespace

std::vector<std::string> LogicalDrives()
{
    std::vector<std::string> roots;
    // Room for 26 roots of four characters ("C:\" and its null) plus the null that ends the list.
    wchar_t buffer[26 * 4 + 1] = {};
    const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer)), buffer);
    // Zero is failure; a value at or above the buffer size is the size that was needed, so the
    // list counts as unreadable rather than cut short.
    if (length == 0 || length >= std::size(buffer))
        return roots;
    // Each step skips a root and its null; the empty string that closes the list stops the walk.
    for (const wchar_t* root = buffer; *root; root += wcslen(root) + 1)
        roots.push_back(Narrow(root));
    return roots;
}

bool DriveReady(const std::string& drive)
{
    if (DriveIndex(drive) < 0)
        return false;
    TQuietErrors quiet;
    ULARGE_INTEGER total{};
    // Asking for the total size alone is enough to show the drive can be read.
    return GetDiskFreeSpaceExW(RootOf(drive).c_str(), nullptr, &total, nullptr) != 0;
}

bool FreeSpace(const std::string& drive, uint64_t& available, uint64_t& total, uint64_t& totalFree)
{
    // Zeroed first so every false return leaves all three at 0.
    available = total = totalFree = 0;
    if (!DriveReady(drive))
        return false;
    TQuietErrors quiet;
    ULARGE_INTEGER a{}, t{}, f{};
    if (!GetDiskFreeSpaceExW(RootOf(drive).c_str(), &a, &t, &f))
        return false;
    available = a.QuadPart;
    total = t.QuadPart;
    totalFree = f.QuadPart;
    return true;
}

// The :: prefix reaches the free functions; without it these members would call themselves.
std::vector<std::string> TWinDrives::LogicalDrives() { return ::LogicalDrives(); }
bool TWinDrives::DriveReady(const std::string& drive) { return ::DriveReady(drive); }

bool TWinDrives::IsFixed(const std::string& drive)
{
    return DriveIndex(drive) >= 0 && GetDriveTypeW(RootOf(drive).c_str()) == DRIVE_FIXED;
}

bool TWinDrives::FreeSpace(const std::string& drive, uint64_t& available, uint64_t& total, uint64_t& totalFree)
{
    return ::FreeSpace(drive, available, total, totalFree);
}

bool TWinDrives::IsWritable(const std::string& folder) { return ::IsWritable(folder); }
std::string TWinDrives::WindowsDir() { return ::WindowsDir(); }
