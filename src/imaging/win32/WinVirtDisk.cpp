/*
 * Wraps the virtual-disk functions of VirtDisk.dll, which is loaded at run time from the system
 * folder, and adds two volume lookups built on plain Win32 calls. Load tries the library once.
 * Each later call looks up its own function by name and returns ERROR_PROC_NOT_FOUND when it is
 * absent, so every result is a Win32 error code. Open produces the handle that Attach,
 * PhysicalPath, Detach and Close take. VolumeName turns a "\\.\" device path into a volume GUID
 * name by comparing NT device targets, and FirstMountPath turns such a name into its first mount
 * path.
 */
#include "imaging/win32/WinVirtDisk.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <vector>

namespace {

// The library's records, declared here: the toolchain's header offers them
// only to programs built for Windows 7 and later.
struct TStorageType {
    ULONG DeviceId;
    GUID VendorId;
};
struct TOpenParameters {
    int Version;
    union {
        ULONG RWDepth;   // version 1
        BYTE Larger[28]; // room for the later versions' members
    };
};
struct TAttachParameters {
    int Version;
    ULONG Reserved;
};

constexpr ULONG kStorageTypeUnknown = 0; // the system picks the type from the file
constexpr DWORD kAccessRead = 0xD0000;   // VIRTUAL_DISK_ACCESS_READ
constexpr int kVersion1 = 1;
constexpr ULONG kRwDepthDefault = 1;
constexpr DWORD kAttachReadOnlyPermanent = 5; // READ_ONLY | PERMANENT_LIFETIME

using TOpen = DWORD(WINAPI*)(TStorageType*, PCWSTR, DWORD, DWORD, TOpenParameters*, PHANDLE);
using TAttach = DWORD(WINAPI*)(HANDLE, PSECURITY_DESCRIPTOR, DWORD, ULONG, TAttachParameters*, LPOVERLAPPED);
using TPhysicalPath = DWORD(WINAPI*)(HANDLE, PULONG, PWSTR);
using TDetach = DWORD(WINAPI*)(HANDLE, DWORD, ULONG);

// The NT device behind a DOS device name ("CDROM1" -> "\Device\CdRom1").
std::wstring NtDevice(const std::wstring& name)
{
    // QueryDosDeviceW returns a zero-separated list of targets; building the string from data()
    // keeps only the first one. A zero length, including from a buffer that is too small, gives an
    // empty string, which callers treat as not found.
    std::vector<wchar_t> target(MAX_PATH * 2);
    const DWORD length = QueryDosDeviceW(name.c_str(), target.data(), static_cast<DWORD>(target.size()));
    return length ? std::wstring(target.data()) : std::wstring();
}

// Owns a FindFirstVolumeW search handle and closes it only when it is valid; both the first name
// and each Next name are written into the same caller buffer of MAX_PATH wide chars.
class TVolumeSearch {
public:
    explicit TVolumeSearch(wchar_t* first) : handle_(FindFirstVolumeW(first, MAX_PATH)) {}
    ~TVolumeSearch()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            FindVolumeClose(handle_);
    }
    TVolumeSearch(const TVolumeSearch&) = delete;
    TVolumeSearch& operator=(const TVolumeSearch&) = delete;
    bool Found() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Next(wchar_t* name) { return FindNextVolumeW(handle_, name, MAX_PATH) != 0; }

private:
    HANDLE handle_;
};

} // namespace

bool TWinVirtDisk::Load()
{
    // tried_ limits the load to one attempt, so after a failure later calls return false without
    // retrying.
    if (!tried_) {
        tried_ = true;
        // The full path under the system folder is used rather than a bare name left to the DLL
        // search order.
        library_.Load(IncludeTrailingDelimiter(systemDir_) + "VirtDisk.dll");
    }
    return library_.Loaded();
}

std::uint32_t TWinVirtDisk::Open(const std::string& path, THandle& handle)
{
    const auto open = library_.Function<TOpen>("OpenVirtualDisk");
    if (!open)
        return ERROR_PROC_NOT_FOUND;
    TStorageType type{kStorageTypeUnknown, GUID{}};
    // The empty braces zero the whole union, including the bytes beyond RWDepth that version 1
    // leaves unused.
    TOpenParameters parameters{};
    parameters.Version = kVersion1;
    parameters.RWDepth = kRwDepthDefault;
    HANDLE opened = nullptr;
    const DWORD code = open(&type, Widen(path).c_str(), kAccessRead, 0, &parameters, &opened);
    // handle is written only on success, so a failed open leaves the caller's value as it was.
    if (code == ERROR_SUCCESS)
        handle = opened;
    return code;
}

std::uint32_t TWinVirtDisk::Attach(THandle handle)
{
    const auto attach = library_.Function<TAttach>("AttachVirtualDisk");
    if (!attach)
        return ERROR_PROC_NOT_FOUND;
    TAttachParameters parameters{kVersion1, 0};
    // Passing no security descriptor and no OVERLAPPED makes the attach run synchronously with
    // default security.
    return attach(handle, nullptr, kAttachReadOnlyPermanent, 0, &parameters, nullptr);
}

std::uint32_t TWinVirtDisk::PhysicalPath(THandle handle, std::string& path)
{
    path.clear();
    const auto physical = library_.Function<TPhysicalPath>("GetVirtualDiskPhysicalPath");
    if (!physical)
        return ERROR_PROC_NOT_FOUND;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // Both the size passed in and the size reported back are in bytes, not characters.
        ULONG bytes = static_cast<ULONG>(buffer.size() * sizeof(wchar_t));
        const DWORD code = physical(handle, &bytes, buffer.data());
        // Retries only while the reported need exceeds the current buffer, so a repeated error
        // with no growth ends the loop. Example: MAX_PATH is 260 chars (520 bytes); if 700 bytes
        // are reported, the buffer becomes 351 chars and the call runs again.
        if (code == ERROR_INSUFFICIENT_BUFFER && bytes > buffer.size() * sizeof(wchar_t)) {
            buffer.resize(bytes / sizeof(wchar_t) + 1);
            continue;
        }
        if (code == ERROR_SUCCESS)
            path = Narrow(std::wstring(buffer.data()));
        return code;
    }
}

std::uint32_t TWinVirtDisk::Detach(THandle handle)
{
    const auto detach = library_.Function<TDetach>("DetachVirtualDisk");
    return detach ? detach(handle, 0, 0) : ERROR_PROC_NOT_FOUND;
}

void TWinVirtDisk::Close(THandle handle)
{
    // Both nullptr and INVALID_HANDLE_VALUE mean no handle, so Close can be called on a failed
    // Open's result.
    if (handle && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

std::string TWinVirtDisk::VolumeName(const std::string& devicePath)
{
    // "\\.\CDROM1": the DOS device after the prefix.
    std::wstring name = Widen(devicePath);
    // Removes the four-character "\\.\" prefix: "\\.\CDROM1" becomes "CDROM1". Names without the
    // prefix are used as given.
    if (name.rfind(L"\\\\.\\", 0) == 0)
        name.erase(0, 4);
    const std::wstring device = NtDevice(name);
    if (device.empty())
        return {};
    wchar_t volume[MAX_PATH] = {};
    TVolumeSearch search(volume);
    if (!search.Found())
        return {};
    do {
        // "\\?\Volume{...}\" names its device without the prefix and the backslash.
        std::wstring bare(volume);
        // A name that fails this shape check is skipped; continue in a do-while still goes through
        // search.Next, so the scan keeps going.
        if (bare.size() < 6 || bare.rfind(L"\\\\?\\", 0) != 0 || bare.back() != L'\\')
            continue;
        // Drops the 4-character prefix and the trailing backslash: "\\?\Volume{x}\" (14 chars)
        // becomes substr(4, 9), "Volume{x}".
        bare = bare.substr(4, bare.size() - 5);
        if (SameText(Narrow(NtDevice(bare)), Narrow(device)))
            return Narrow(volume);
    } while (search.Next(volume));
    return {};
}

std::string TWinVirtDisk::FirstMountPath(const std::string& volumeName)
{
    const std::wstring volume = Widen(volumeName);
    std::vector<wchar_t> paths(MAX_PATH);
    DWORD needed = 0;
    while (!GetVolumePathNamesForVolumeNameW(volume.c_str(), paths.data(), static_cast<DWORD>(paths.size()),
                                             &needed)) {
        // Any error other than ERROR_MORE_DATA, or a reported size that does not grow, gives an
        // empty result instead of looping.
        if (GetLastError() != ERROR_MORE_DATA || needed <= paths.size())
            return {};
        paths.resize(needed);
    }
    // A list of strings, each ending with a zero, the list with one more.
    return Narrow(std::wstring(paths.data()));
}
