/*
 * Wraps the Windows disk, volume and drive-letter calls the disk layer needs, turning the system's
 * answers into plain records such as TLayoutEntry, TDiskExtent and TVolumeInformation. Physical
 * disks open as "\\.\PhysicalDriveN" and volumes as "\\.\X:" or by their volume name, mostly with
 * query-only handles so that devices in use still answer. Variable-size answers are fetched into
 * byte buffers that grow when the system reports too little room, and their records are read in
 * place, which is why each record's layout is pinned down at compile time. Volume checks go
 * through a system library routine whose callback state is shared through a global pointer, held
 * under a mutex for the length of one check.
 */
#include "platform/win32/WinDiskIo.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "platform/win32/DynamicLibrary.h"
#include "platform/win32/FindHandle.h"
#include "platform/win32/QuietErrors.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <shlobj.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

// The system's answers are read as bytes or through these records; their layout is the
// drivers' on every Windows from XP on and the same for x86 and x64 (no pointer inside).
// A header that grew a field for a newer Windows would move what the disk layer reads.
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);
// The disk layer parses the descriptor's bytes itself (ParseDeviceDescriptor).
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia) == 10);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset) == 12);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset) == 16);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductRevisionOffset) == 20);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == 28);
static_assert(sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40);
static_assert(sizeof(DISK_GEOMETRY) == 24);
static_assert(offsetof(DISK_GEOMETRY, MediaType) == 8);
static_assert(offsetof(DISK_GEOMETRY_EX, DiskSize) == 24 && offsetof(DISK_GEOMETRY_EX, Data) == 32);
static_assert(offsetof(PARTITION_INFORMATION_EX, StartingOffset) == 8);
static_assert(offsetof(PARTITION_INFORMATION_EX, PartitionLength) == 16);
static_assert(offsetof(PARTITION_INFORMATION_EX, PartitionNumber) == 24);
static_assert(offsetof(PARTITION_INFORMATION_EX, Mbr) == 32 && offsetof(PARTITION_INFORMATION_EX, Gpt) == 32);
static_assert(offsetof(PARTITION_INFORMATION_EX, Mbr.HiddenSectors) == 36);
static_assert(offsetof(PARTITION_INFORMATION_EX, Gpt.PartitionId) == 48);
static_assert(offsetof(PARTITION_INFORMATION_EX, Gpt.Attributes) == 64);
static_assert(offsetof(PARTITION_INFORMATION_EX, Gpt.Name) == 72);
static_assert(sizeof(PARTITION_INFORMATION_EX) == 144);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionCount) == 4);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, Mbr) == 8 &&
              offsetof(DRIVE_LAYOUT_INFORMATION_EX, Gpt) == 8);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) == 48);
static_assert(sizeof(DISK_EXTENT) == 24 && offsetof(DISK_EXTENT, StartingOffset) == 8);
static_assert(offsetof(VOLUME_DISK_EXTENTS, Extents) == 8 && sizeof(VOLUME_DISK_EXTENTS) == 32);
static_assert(sizeof(PARTITION_INFORMATION) == 32);
static_assert(offsetof(PARTITION_INFORMATION, PartitionNumber) == 20);
static_assert(offsetof(PARTITION_INFORMATION, PartitionType) == 24);
static_assert(offsetof(PARTITION_INFORMATION, BootIndicator) == 25);

namespace {

// Fixed answer room for the descriptor and geometry queries, well beyond the 40-byte fixed
// descriptor so that the strings placed after it can come back too.
constexpr DWORD kDescriptorSize = 10000;
constexpr DWORD kGeometrySize = 10000;
// No disk has this many entries; a driver that keeps asking for more is wrong.
constexpr DWORD kMaxLayoutEntries = 1024;

template <typename F> F KernelFunction(const char* name)
{
    // Looks the export up at run time, so a function missing from an older kernel32 gives null
    // instead of stopping the program from loading.
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

std::wstring PhysicalDrivePath(std::uint32_t disk)
{
    // Disk 2 gives "\\.\PhysicalDrive2".
    return L"\\\\.\\PhysicalDrive" + std::to_wstring(disk);
}

// "X:" (also "X" or "X:\"), empty for anything that names no drive letter.
std::string DriveName(const std::string& letter)
{
    // Accepts one to three characters where DriveIndex names a letter: "c", "c:" and "c:\" pass,
    // while "cd", "c:x" and "c:\x" give empty; the result is 'A' plus that index, followed by a
    // colon.
    if (DriveIndex(letter) < 0 || (letter.size() > 1 && letter[1] != ':') || letter.size() > 3 ||
        (letter.size() == 3 && letter[2] != '\\'))
        return {};
    return std::string(1, static_cast<char>('A' + DriveIndex(letter))) + ":";
}

// The device a volume path opens as: "\\.\X:" for a drive, else the path
// without its trailing backslash (a trailing one would open the root folder).
std::wstring VolumeDevicePath(const std::string& path)
{
    const std::string drive = DriveName(path);
    if (!drive.empty())
        return L"\\\\.\\" + Widen(drive);
    return Widen(ExcludeTrailingDelimiter(path));
}

// Query-only handle: no access rights, so a disk or volume in use still answers.
HANDLE OpenForQuery(const std::wstring& path)
{
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

std::string GuidText(const GUID& guid)
{
    char text[40] = {};
    // Uppercase hex in the usual braced form, 38 characters, so the 40-byte buffer holds it with
    // its terminator.
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
                  guid.Data4[7]);
    return text;
}

TLayoutEntry ToLayoutEntry(const PARTITION_INFORMATION_EX& partition)
{
    TLayoutEntry entry;
    entry.Style = static_cast<std::uint32_t>(partition.PartitionStyle);
    entry.Offset = partition.StartingOffset.QuadPart;
    entry.Length = partition.PartitionLength.QuadPart;
    entry.Number = partition.PartitionNumber;
    // Only MBR and GPT entries carry type fields; any other style leaves them at their
    // TLayoutEntry defaults.
    if (partition.PartitionStyle == PARTITION_STYLE_MBR) {
        entry.MbrType = partition.Mbr.PartitionType;
        entry.Active = partition.Mbr.BootIndicator != FALSE;
    } else if (partition.PartitionStyle == PARTITION_STYLE_GPT) {
        entry.GptType = GuidText(partition.Gpt.PartitionType);
        entry.GptId = GuidText(partition.Gpt.PartitionId);
        entry.Attributes = partition.Gpt.Attributes;
        // The name fills its field without a terminator when it is 36 long.
        const std::wstring_view name(partition.Gpt.Name, std::size(partition.Gpt.Name));
        // Stops at the first zero when there is one, and otherwise takes all 36 characters.
        entry.Name = Narrow(name.substr(0, name.find(L'\0')));
    }
    return entry;
}

// Splits a list of texts each ended by a zero, ended by an empty one.
std::vector<std::wstring> SplitMultiString(const wchar_t* text, size_t length)
{
    std::vector<std::wstring> items;
    size_t start = 0;
    // "C:\0D:\0\0" gives "C:" and "D:": each zero ends an item, a zero right after another ends
    // the list, and text running up to length without a zero is dropped.
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != L'\0')
            continue;
        if (i == start)
            break;
        items.emplace_back(text + start, i - start);
        start = i + 1;
    }
    return items;
}

// Every definition of a drive ("X:"), the current one first.
std::vector<std::wstring> DosDeviceTargets(const std::string& drive)
{
    if (drive.empty())
        return {};
    std::vector<wchar_t> buffer(1024);
    // The buffer grows fourfold on each too-small answer, from 1024 to 4096, 16384 and 65536
    // characters; a failure at 65536, or any other error, gives an empty list.
    while (QueryDosDeviceW(Widen(drive).c_str(), buffer.data(), static_cast<DWORD>(buffer.size())) == 0) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= 65536)
            return {};
        buffer.assign(buffer.size() * 4, L'\0');
    }
    return SplitMultiString(buffer.data(), buffer.size());
}

bool IsDriveRoot(const std::wstring& path)
{
    // Only "X:\" itself counts; folder mount points such as "C:\mnt\" are not drive roots.
    return path.size() == 3 && path[1] == L':' && path[2] == L'\\' && DriveIndex(Narrow(path)) >= 0;
}

// --- the format-and-check library's check routine ---

enum : DWORD {
    // Command numbers the check routine passes to its callback for the events this code reacts to;
    // every other command is ignored.
    kCheckInsufficientRights = 6,
    kCheckFileSystemNotSupported = 7,
    kCheckVolumeInUse = 8,
    kCheckDone = 11,
    kCheckOutput = 14,
};

// The record that comes with kCheckOutput: a line count and a pointer to text, which is converted
// with AnsiToUtf8.
struct TCheckText {
    DWORD Lines;
    char* Output;
};

using TCheckCallback = BOOLEAN(WINAPI*)(DWORD command, DWORD subAction, void* info);
using TChkdsk = void(WINAPI*)(wchar_t* driveRoot, wchar_t* fileSystem, BOOL fixErrors, BOOL verbose,
                              BOOL onlyIfDirty, BOOL scanDrive, void* unused1, void* unused2,
                              TCheckCallback callback);

// What the callback of the running check saw. The routine takes no context,
// so one check runs at a time and its state is reached through checkState.
struct TCheckState {
    bool Done = false;
    bool Succeeded = false;
    bool Refused = false; // rights, file system or use stopped the check
    bool InUse = false;
    std::string Output;
};

// checkState is set only while checkLock is held and the routine is running; the callback reads it
// during that call.
std::mutex checkLock;
TCheckState* checkState = nullptr;

BOOLEAN WINAPI CheckCallback(DWORD command, DWORD, void* info)
{
    TCheckState* state = checkState;
    // A callback that arrives outside a running check records nothing.
    if (!state)
        return TRUE;
    switch (command) {
    case kCheckDone:
        state->Done = true;
        // For kCheckDone, info points to a BOOLEAN with the routine's result; a null info counts
        // as failure.
        state->Succeeded = info && *static_cast<BOOLEAN*>(info) != FALSE;
        break;
    case kCheckOutput:
        if (info) {
            const auto* text = static_cast<const TCheckText*>(info);
            if (text->Output)
                state->Output += AnsiToUtf8(text->Output);
        }
        break;
    case kCheckVolumeInUse:
        // A volume in use both refuses the check and selects the message CheckVolume reports.
        state->InUse = true;
        state->Refused = true;
        break;
    case kCheckInsufficientRights:
    case kCheckFileSystemNotSupported:
        state->Refused = true;
        break;
    default:
        break;
    }
    return TRUE;
}

} // namespace

// --- physical disks ---

bool TWinDiskIo::DeviceDescriptor(std::uint32_t disk, std::vector<std::uint8_t>& descriptor)
{
    descriptor.clear();
    const TWinHandle device(OpenForQuery(PhysicalDrivePath(disk)));
    if (!device.Valid())
        return false;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    // The descriptor's vendor, product and revision strings lie after its fixed part, so the
    // answer is kept as raw bytes, cut to the returned length, for the disk layer to parse.
    std::vector<std::uint8_t> answer(kDescriptorSize);
    DWORD returned = 0;
    if (!DeviceIoControl(device.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, answer.data(),
                         kDescriptorSize, &returned, nullptr))
        return false;
    answer.resize(returned);
    descriptor = std::move(answer);
    return true;
}

bool TWinDiskIo::Geometry(std::uint32_t disk, TDiskGeometry& geometry)
{
    geometry = {};
    const TWinHandle device(OpenForQuery(PhysicalDrivePath(disk)));
    if (!device.Valid())
        return false;
    std::vector<std::uint8_t> answer(kGeometrySize);
    DWORD returned = 0;
    // Only the fixed head before Data is required and copied; the variable detection data after it
    // is not read.
    if (!DeviceIoControl(device.Get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, answer.data(),
                         kGeometrySize, &returned, nullptr) ||
        returned < offsetof(DISK_GEOMETRY_EX, Data))
        return false;
    DISK_GEOMETRY_EX result{};
    std::memcpy(&result, answer.data(), offsetof(DISK_GEOMETRY_EX, Data));
    geometry.MediaType = static_cast<std::uint32_t>(result.Geometry.MediaType);
    geometry.DiskSize = static_cast<std::uint64_t>(result.DiskSize.QuadPart);
    return true;
}

bool TWinDiskIo::OpenExclusive(std::uint32_t disk)
{
    // Share mode 0 makes this open fail while another handle on the disk conflicts with it; the
    // handle closes on return, so the call is only a test.
    const TWinHandle device(
        CreateFileW(PhysicalDrivePath(disk).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return device.Valid();
}

bool TWinDiskIo::DiskPresent(std::uint32_t disk)
{
    const TWinHandle device(OpenForQuery(PhysicalDrivePath(disk)));
    if (device.Valid())
        return true;
    // A query-only open succeeds even on a disk that another program holds;
    // any refusal but "no such device" is a disk that is there.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
        return false;
    default:
        return true;
    }
}

bool TWinDiskIo::DriveLayout(std::uint32_t disk, TDriveLayout& layout)
{
    layout = {};
    const TWinHandle device(OpenForQuery(PhysicalDrivePath(disk)));
    if (!device.Valid())
        return false;

    // Room for two entries first; the system says when it needs more.
    DWORD entries = 2;
    std::vector<std::uint8_t> buffer;
    for (;;) {
        // With two entries the request is 48 + 2 * 144 = 336 bytes; each ERROR_INSUFFICIENT_BUFFER
        // adds room for one more entry.
        const DWORD size = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) +
                           entries * sizeof(PARTITION_INFORMATION_EX);
        buffer.assign(size, 0);
        DWORD returned = 0;
        if (DeviceIoControl(device.Get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(), size,
                            &returned, nullptr))
            break;
        // Any other error, or a driver still asking for more at kMaxLayoutEntries, fails the
        // layout.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || entries >= kMaxLayoutEntries)
            return false;
        ++entries;
    }

    const auto* answer = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
    layout.Style = answer->PartitionStyle;
    if (answer->PartitionStyle == PARTITION_STYLE_MBR)
        layout.Signature = answer->Mbr.Signature;
    else if (answer->PartitionStyle == PARTITION_STYLE_GPT)
        layout.DiskId = GuidText(answer->Gpt.DiskId);
    // PartitionCount is capped at the entries the buffer has room for.
    const DWORD count = std::min<DWORD>(answer->PartitionCount, entries);
    for (DWORD i = 0; i < count; ++i)
        layout.Entries.push_back(ToLayoutEntry(answer->PartitionEntry[i]));
    return true;
}

// --- volumes ---

std::vector<TDiskExtent> TWinDiskIo::VolumeExtents(const std::string& path)
{
    // Reset on every call and set only when the open or the query failed with
    // ERROR_INVALID_HANDLE, so it describes this call's failure alone.
    lastExtentsNoDevice_ = false;
    std::vector<TDiskExtent> extents;
    if (path.empty())
        return extents;
    const TWinHandle volume(OpenForQuery(VolumeDevicePath(path)));
    if (!volume.Valid()) {
        lastExtentsNoDevice_ = GetLastError() == ERROR_INVALID_HANDLE;
        return extents;
    }

    // One extent first; a volume spanning disks says how many it has.
    DWORD size = sizeof(VOLUME_DISK_EXTENTS);
    std::vector<std::uint8_t> buffer;
    // There are at most two tries. The first has room for one extent (32 bytes); on
    // ERROR_MORE_DATA the header it filled gives the count, so three extents need 8 + 3 * 24 = 80
    // bytes. A second failure ends the call.
    for (int attempt = 0;; ++attempt) {
        buffer.assign(size, 0);
        DWORD returned = 0;
        if (DeviceIoControl(volume.Get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                            size, &returned, nullptr))
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_MORE_DATA || attempt > 0) {
            lastExtentsNoDevice_ = error == ERROR_INVALID_HANDLE;
            return extents;
        }
        const DWORD count = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data())->NumberOfDiskExtents;
        // max(count, 1) keeps room for at least one extent if the count reads zero.
        size = offsetof(VOLUME_DISK_EXTENTS, Extents) + std::max<DWORD>(count, 1) * sizeof(DISK_EXTENT);
    }

    const auto* answer = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
    // room is how many extents the final buffer holds, so a count larger than the buffer is not
    // read past.
    const DWORD room = (size - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT);
    for (DWORD i = 0; i < std::min(answer->NumberOfDiskExtents, room); ++i)
        extents.push_back({answer->Extents[i].DiskNumber, answer->Extents[i].StartingOffset.QuadPart,
                           answer->Extents[i].ExtentLength.QuadPart});
    return extents;
}

std::vector<std::string> TWinDiskIo::Volumes()
{
    std::vector<std::string> volumes;
    wchar_t name[MAX_PATH + 1] = {};
    // The names come back in volume-name form with a trailing backslash; the handle's destructor
    // ends the search.
    const TVolumeFindHandle search(FindFirstVolumeW(name, MAX_PATH + 1));
    if (!search.Valid())
        return volumes;
    do
        volumes.push_back(Narrow(name));
    while (FindNextVolumeW(search.Get(), name, MAX_PATH + 1));
    return volumes;
}

std::vector<std::string> TWinDiskIo::VolumeRoots(const std::string& volume)
{
    std::vector<std::string> roots;
    // The volume name needs its trailing backslash both for the path-names lookup and for
    // comparing with the mount point answers below.
    const std::wstring name = Widen(IncludeTrailingDelimiter(volume));
    using TPathNames = BOOL(WINAPI*)(LPCWSTR, LPWCH, DWORD, PDWORD);
    // Looked up once per process; it is null on systems whose kernel32 lacks the export, which
    // sends the call to the drive-letter scan below.
    static const auto pathNames = KernelFunction<TPathNames>("GetVolumePathNamesForVolumeNameW");
    if (pathNames) {
        std::vector<wchar_t> buffer(MAX_PATH + 1);
        DWORD needed = 0;
        BOOL done = pathNames(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), &needed);
        // A too-small buffer is retried once with the size the system says it needs.
        if (!done && GetLastError() == ERROR_MORE_DATA && needed > buffer.size()) {
            buffer.assign(needed, L'\0');
            done = pathNames(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), &needed);
        }
        if (done) {
            // Mount points in folders are dropped; only drive roots "X:\" are kept.
            for (const std::wstring& path : SplitMultiString(buffer.data(), buffer.size()))
                if (IsDriveRoot(path))
                    roots.push_back(Narrow(path));
        }
        return roots;
    }

    // Windows XP: ask every drive root which volume it is.
    TQuietErrors quiet;
    const DWORD drives = GetLogicalDrives();
    // Bit i of the logical-drive mask is set when the letter 'A' + i exists; each such root is
    // asked for its volume name and kept when that name matches this volume's.
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i)))
            continue;
        const std::wstring root = std::wstring(1, static_cast<wchar_t>(L'A' + i)) + L":\\";
        wchar_t mounted[MAX_PATH + 1] = {};
        if (GetVolumeNameForVolumeMountPointW(root.c_str(), mounted, MAX_PATH + 1) &&
            SameText(Narrow(mounted), Narrow(name)))
            roots.push_back(Narrow(root));
    }
    return roots;
}

bool TWinDiskIo::VolumePartition(const std::string& volume, std::uint32_t fallbackStyle, TLayoutEntry& entry)
{
    entry = {};
    const TWinHandle device(CreateFileW(VolumeDevicePath(volume).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
    if (!device.Valid())
        return false;
    DWORD returned = 0;
    PARTITION_INFORMATION_EX extended{};
    // The extended query also covers GPT. When it fails, the older MBR-only query is tried; it
    // gives no style, so the caller's fallbackStyle is recorded.
    if (DeviceIoControl(device.Get(), IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &extended,
                        sizeof extended, &returned, nullptr)) {
        entry = ToLayoutEntry(extended);
        return true;
    }
    PARTITION_INFORMATION old{};
    if (!DeviceIoControl(device.Get(), IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &old, sizeof old, &returned,
                         nullptr))
        return false;
    entry.Style = fallbackStyle;
    entry.Offset = old.StartingOffset.QuadPart;
    entry.Length = old.PartitionLength.QuadPart;
    entry.Number = old.PartitionNumber;
    entry.MbrType = old.PartitionType;
    entry.Active = old.BootIndicator != FALSE;
    return true;
}

bool TWinDiskIo::VolumeInformation(const std::string& root, TVolumeInformation& info)
{
    info = {};
    if (root.empty())
        return false;
    // The root gets a trailing backslash, since GetVolumeInformationW takes a root path.
    const std::wstring path = Widen(IncludeTrailingDelimiter(root));
    wchar_t label[MAX_PATH + 1] = {};
    wchar_t fileSystem[MAX_PATH + 1] = {};
    DWORD serial = 0, componentLength = 0, flags = 0;
    TQuietErrors quiet;
    if (!GetVolumeInformationW(path.c_str(), label, MAX_PATH + 1, &serial, &componentLength, &flags,
                               fileSystem, MAX_PATH + 1))
        return false;
    info.Label = Narrow(label);
    info.Serial = serial;
    info.FileSystem = Narrow(fileSystem);
    return true;
}

std::uint32_t TWinDiskIo::BytesPerSector(const std::string& root)
{
    // 0 stands for an empty root or a failed query.
    if (root.empty())
        return 0;
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    TQuietErrors quiet;
    if (!GetDiskFreeSpaceW(Widen(IncludeTrailingDelimiter(root)).c_str(), &sectorsPerCluster, &bytesPerSector,
                           &freeClusters, &clusters))
        return 0;
    return bytesPerSector;
}

bool TWinDiskIo::ReadDiskStart(std::uint32_t disk, std::uint32_t bytes, std::vector<std::uint8_t>& data)
{
    data.clear();
    // A zero size fails, and so does a read shorter than asked; data stays empty on every failure.
    if (bytes == 0)
        return false;
    TQuietErrors quiet;
    // Read and write sharing: the running system has its own disk open.
    const TWinHandle device(CreateFileW(PhysicalDrivePath(disk).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
    if (!device.Valid())
        return false;
    std::vector<std::uint8_t> buffer(bytes);
    DWORD read = 0;
    // The read starts at offset 0 of the disk, because the handle was just opened.
    if (!::ReadFile(device.Get(), buffer.data(), bytes, &read, nullptr) || read != bytes)
        return false;
    data = std::move(buffer);
    return true;
}

bool TWinDiskIo::ReadVolumeStart(const std::string& letter, std::uint32_t bytes,
                                 std::vector<std::uint8_t>& data)
{
    data.clear();
    // Only drive letters are read; a volume name gives an empty drive and fails.
    const std::string drive = DriveName(letter);
    if (drive.empty() || bytes == 0)
        return false;
    TQuietErrors quiet;
    // Full sharing: the volume is in use by the running system.
    const TWinHandle volume(CreateFileW((L"\\\\.\\" + Widen(drive)).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    if (!volume.Valid())
        return false;
    // Raw volume reads take whole sectors into a buffer the caller sized to one.
    std::vector<std::uint8_t> buffer(bytes);
    DWORD read = 0;
    if (!::ReadFile(volume.Get(), buffer.data(), bytes, &read, nullptr) || read != bytes)
        return false;
    data = std::move(buffer);
    return true;
}

// --- drive letters ---

std::string TWinDiskIo::DosDeviceTarget(const std::string& letter)
{
    const std::vector<std::wstring> targets = DosDeviceTargets(DriveName(letter));
    // Only the current definition, the first in the list; empty for an invalid letter or a failed
    // query.
    return targets.empty() ? std::string() : Narrow(targets.front());
}

bool TWinDiskIo::DefineLetter(const std::string& letter, const std::string& target)
{
    const std::string drive = DriveName(letter);
    if (drive.empty() || target.empty()) {
        // Sets the last error the way a failing system call would, so GetLastError after this
        // false return names the bad argument.
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // DDD_RAW_TARGET_PATH takes target as a device path as it stands, and DDD_NO_BROADCAST_SYSTEM
    // keeps the change from being announced to every window.
    return DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_NO_BROADCAST_SYSTEM, Widen(drive).c_str(),
                            Widen(target).c_str()) != FALSE;
}

bool TWinDiskIo::UndefineLetter(const std::string& letter, const std::string& target)
{
    // Without a target the system would remove whatever the letter means now;
    // and a system that ignores the exact match must not remove another's.
    const std::string drive = DriveName(letter);
    if (drive.empty() || target.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    bool ours = false;
    // The letter is removed only when one of its current definitions equals target under SameText;
    // otherwise ERROR_FILE_NOT_FOUND is reported.
    for (const std::wstring& defined : DosDeviceTargets(drive))
        ours = ours || SameText(Narrow(defined), target);
    if (!ours) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE | DDD_RAW_TARGET_PATH,
                            Widen(drive).c_str(), Widen(target).c_str()) != FALSE;
}

bool TWinDiskIo::DeleteMountPoint(const std::string& letter)
{
    const std::string drive = DriveName(letter);
    if (drive.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The mount point is named in drive root form, "X:\".
    return DeleteVolumeMountPointW(Widen(drive + "\\").c_str()) != FALSE;
}

void TWinDiskIo::NotifyDriveRemoved(const std::string& letter)
{
    const std::string drive = DriveName(letter);
    if (drive.empty())
        return;
    const std::wstring root = Widen(drive + "\\");
    // Tells shell windows that the drive's root is gone, so their views of it can update.
    SHChangeNotify(SHCNE_DRIVEREMOVED, SHCNF_PATHW, root.c_str(), nullptr);
}

// --- checking ---

TCheckOutcome TWinDiskIo::CheckVolume(const std::string& root, std::string& message)
{
    message.clear();
    // The steps run in order, and each failure ends the call with a message: a valid letter, a
    // drive that exists, a readable file system name, an exclusive write open, then the system
    // library and its routine.
    const std::string drive = DriveName(root);
    if (drive.empty()) {
        message = "Invalid Drive Specification: " + root;
        return TCheckOutcome::Failed;
    }
    std::wstring rootPath = Widen(drive + "\\");
    wchar_t fileSystem[MAX_PATH + 1] = {};
    {
        TQuietErrors quiet;
        if (GetDriveTypeW(rootPath.c_str()) == DRIVE_NO_ROOT_DIR) {
            message = "Invalid Drive Specification: " + root;
            return TCheckOutcome::Failed;
        }
        // The file system name read here is handed to the check routine later.
        if (!GetVolumeInformationW(rootPath.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                                   MAX_PATH + 1)) {
            message = "Drive Not Found: " + root;
            return TCheckOutcome::Failed;
        }
    }
    // Fixing needs the volume to itself: nothing else may have it open.
    {
        // The probe handle closes at the end of this block, before the check starts, so it does
        // not itself hold the volume.
        const TWinHandle volume(CreateFileW((L"\\\\.\\" + Widen(drive)).c_str(), GENERIC_WRITE, 0, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
        if (!volume.Valid()) {
            message = "Drive In Use: " + root;
            return TCheckOutcome::Failed;
        }
    }

    TDynamicLibrary library;
    // Loaded by full path from the system folder; a load or lookup failure gives Unavailable
    // rather than Failed, with the library's error text as the message.
    if (!library.Load(SystemDir() + "\\fmifs.dll")) {
        message = library.LastError;
        return TCheckOutcome::Unavailable;
    }
    const auto chkdsk = library.Function<TChkdsk>("Chkdsk");
    if (!chkdsk) {
        message = "Chkdsk not found in fmifs.dll";
        return TCheckOutcome::Unavailable;
    }

    TCheckState state;
    {
        // The lock makes a second check wait until this one ends, since there is only one state
        // pointer; the pointer is cleared before the lock is released.
        const std::lock_guard<std::mutex> lock(checkLock);
        checkState = &state;
        // rootPath.data() gives the non-const text the routine's signature takes; fixErrors is
        // TRUE, and verbose, onlyIfDirty and scanDrive are FALSE.
        chkdsk(rootPath.data(), fileSystem, TRUE, FALSE, FALSE, FALSE, nullptr, nullptr, CheckCallback);
        checkState = nullptr;
    }
    // Finished needs the done report, a true result and no refusal.
    if (state.Done && state.Succeeded && !state.Refused)
        return TCheckOutcome::Finished;
    // The message prefers "Drive In Use", then the routine's trimmed output, then a generic "Check
    // Failed".
    if (state.InUse)
        message = "Drive In Use: " + root;
    else
        message = Trim(state.Output);
    if (message.empty())
        message = "Check Failed: " + root;
    return TCheckOutcome::Failed;
}
