/*
 * Imitates low-level disk access over a TVirtualStick. Nearly every call loads the stick's state,
 * answers from its disks and partitions, then calls Finish, which saves only when something
 * changed or a fault fired and, off Windows, remaps host drive letters to volume folders. Injected
 * faults come from state.Fail and sit last in each && chain, so they are asked only when the call
 * would otherwise succeed. A mutex serializes calls, and calls touching letters or checks are
 * logged in calls_.
 */
#include "support/FakeDiskIo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#ifndef _WIN32
#include "platform/posix/HostPaths.h"
#endif

namespace {

// E.g. "d:\\x" gives "D:"; a path without a colon as its second character gives "".
std::string LetterOf(const std::string& path)
{
    if (path.size() < 2 || path[1] != ':')
        return "";
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) + ":";
}

// Each byte becomes two upper-case hex digits, e.g. "AB" gives "4142".
std::string Hex(const std::string& text)
{
    std::string out;
    char pair[3];
    for (const unsigned char c : text) {
        std::snprintf(pair, sizeof pair, "%02X", c);
        out += pair;
    }
    return out;
}

// Stores value little-endian over existing bytes, so at+4 must not pass the vector's size.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Appends the text plus a zero terminator and returns where it starts, for Put32 to record.
std::uint32_t Append(std::vector<std::uint8_t>& bytes, const std::string& text)
{
    const auto at = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return at;
}

// Disk style 1 becomes kStyleGpt and anything else kStyleMbr, raw included; VolumePartition
// corrects raw afterwards.
TLayoutEntry EntryOf(const TStickDisk& disk, const TStickPartition& p)
{
    TLayoutEntry e;
    e.Style = disk.Style == 1 ? kStyleGpt : kStyleMbr;
    e.Offset = p.Offset;
    e.Length = p.Length;
    e.Number = p.Number;
    e.MbrType = p.MbrType;
    e.Active = p.Active;
    e.GptType = p.GptType;
    e.GptId = p.GptId;
    e.Attributes = p.Attributes;
    e.Name = p.Name;
    return e;
}

// "\Device\HarddiskVolume<n>" and "\\.\HarddiskVolume<n>" alike.
bool VolumeNumberOf(const std::string& device, std::uint32_t& n)
{
    // Reads the decimal digits after the marker, e.g. "\\\\.\\HarddiskVolume7" gives 7. With no
    // digits the result is 0 and true.
    const std::string marker = "HarddiskVolume";
    const auto at = device.find(marker);
    if (at == std::string::npos)
        return false;
    n = static_cast<std::uint32_t>(std::strtoul(device.c_str() + at + marker.size(), nullptr, 10));
    return true;
}

} // namespace

TFakeDiskIo::TFakeDiskIo(const TVirtualStick& stick) : stick_(stick) {}

// Off Windows, unmaps every letter this object mapped.
TFakeDiskIo::~TFakeDiskIo()
{
#ifndef _WIN32
    for (const char letter : mapped_)
        MapHostDrive(letter, "");
#endif
}

// Returns a copy taken under the lock, so it can be read while other threads call in.
std::vector<std::string> TFakeDiskIo::Calls()
{
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

std::string TFakeDiskIo::VolumeGuidPath(std::uint32_t n)
{
    return StickVolumeGuidPath(n);
}

// A fired fault marks the state dirty, so Finish saves whatever Fail recorded.
bool TFakeDiskIo::Fault(TStickState& state, const std::string& operation)
{
    if (!state.Fail(operation))
        return false;
    dirty_ = true;
    return true;
}

// Saves only changed state, clears the flag for the next call, then brings the letter mappings in
// line with the state.
void TFakeDiskIo::Finish(TStickState& state)
{
    if (dirty_)
        stick_.Save(state);
    dirty_ = false;
    MapLetters(state);
}

// Refreshes the host letter mappings from the stick's saved state without saving anything.
void TFakeDiskIo::Sync()
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    MapLetters(state);
}

// Collects letters of partitions that have both a volume and a letter, plus every letter defined
// as a device. The set removes duplicates and sorts, so "E:\\" comes before "F:\\".
std::vector<std::string> TFakeDiskIo::RootsOf(const TStickState& state)
{
    std::set<std::string> letters;
    for (const auto& d : state.Disks) {
        for (const auto& p : d.Partitions) {
            if (p.Volume != 0 && !p.Letter.empty())
                letters.insert(LetterOf(p.Letter));
        }
    }
    for (const auto& [letter, target] : state.Devices)
        letters.insert(letter);
    std::vector<std::string> roots;
    for (const auto& letter : letters)
        roots.push_back(letter + "\\");
    return roots;
}

TStickPartition* TFakeDiskIo::ResolveDevice(TStickState& state, const std::string& device, TStickDisk** disk)
{
    return state.AtDevice(device, disk);
}

TStickPartition* TFakeDiskIo::Resolve(TStickState& state, const std::string& letter, TStickDisk** disk)
{
    return state.AtLetter(letter, disk);
}

// Maps each root that resolves to a partition with a volume to that volume's folder. Letters
// mapped earlier that no longer resolve are then unmapped.
void TFakeDiskIo::MapLetters(TStickState& state)
{
#ifndef _WIN32
    std::set<char> now;
    for (const auto& root : RootsOf(state)) {
        TStickPartition* p = Resolve(state, root, nullptr);
        if (p && p->Volume != 0) {
            MapHostDrive(root[0], stick_.VolumeFolder(p->Volume));
            now.insert(root[0]);
        }
    }
    for (const char letter : mapped_) {
        if (now.count(letter) == 0)
            MapHostDrive(letter, "");
    }
    mapped_ = now;
#else
    (void)state;
#endif
}

// Fails for an unknown disk or a fault. The buffer starts as 40 zeros with the removable flag at
// 10, and each text is appended with its terminator and its offset recorded. E.g. vendor "V" lands
// at 40 and the product at 42. HexText stores the texts hex-encoded.
bool TFakeDiskIo::DeviceDescriptor(std::uint32_t disk, std::vector<std::uint8_t>& descriptor)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    const TStickDisk* d = state.Disk(disk);
    const bool ok = d && !Fault(state, "descriptor");
    if (ok) {
        // The standard layout: offsets of the texts at 12, 16 and 20, bus type at 28.
        descriptor.assign(40, 0);
        descriptor[10] = d->Removable ? 1 : 0;
        const auto text = [&](const std::string& s) { return d->HexText ? Hex(s) : s; };
        Put32(descriptor, 12, Append(descriptor, text(d->Vendor)));
        Put32(descriptor, 16, Append(descriptor, text(d->Product)));
        Put32(descriptor, 20, Append(descriptor, text(d->Revision)));
        Put32(descriptor, 28, d->BusType);
        // Written last so that the size counts the appended texts.
        Put32(descriptor, 4, static_cast<std::uint32_t>(descriptor.size()));
    }
    Finish(state);
    return ok;
}

bool TFakeDiskIo::Geometry(std::uint32_t disk, TDiskGeometry& geometry)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    const TStickDisk* d = state.Disk(disk);
    const bool ok = d && d->Responds && !Fault(state, "geometry");
    if (ok) {
        // Removable disks report media type 11, all others kMediaFixed.
        geometry.MediaType = d->Removable ? 11 : kMediaFixed;
        geometry.DiskSize = d->Size;
    }
    Finish(state);
    return ok;
}

bool TFakeDiskIo::OpenExclusive(std::uint32_t disk)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    const TStickDisk* d = state.Disk(disk);
    // A disk marked InUse refuses exclusive opening.
    const bool ok = d && !d->InUse && !Fault(state, "open");
    Finish(state);
    return ok;
}

// Consults no fault and neither saves nor remaps.
bool TFakeDiskIo::DiskPresent(std::uint32_t disk)
{
    std::lock_guard<std::mutex> guard(lock_);
    return stick_.Load().Disk(disk) != nullptr;
}

bool TFakeDiskIo::DriveLayout(std::uint32_t disk, TDriveLayout& layout)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    const TStickDisk* d = state.Disk(disk);
    const bool ok = d && d->Responds && !Fault(state, "layout");
    if (ok) {
        // Reset first, so entries from an earlier call do not pile up.
        layout = TDriveLayout{};
        layout.Style = d->Style;
        layout.Signature = d->Signature;
        layout.DiskId = d->DiskId;
        for (const auto& p : d->Partitions)
            layout.Entries.push_back(EntryOf(*d, p));
    }
    Finish(state);
    return ok;
}

std::vector<TDiskExtent> TFakeDiskIo::VolumeExtents(const std::string& path)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    std::vector<TDiskExtent> extents;
    TStickDisk* d = nullptr;
    // A two-character path is a letter such as "E:"; anything longer is a device or volume path.
    TStickPartition* p = path.size() == 2 ? Resolve(state, path, &d) : ResolveDevice(state, path, &d);
    // Volume numbers past the highest one are no device at all; a gap left by
    // a deleted volume is only a volume that does not answer.
    std::uint32_t n = 0;
    noDevice_ = path.size() == 2 ? p == nullptr : VolumeNumberOf(path, n) && n >= state.NewVolumeNumber();
    // An extent is given only for a live volume on a responding disk. E.g. with NewVolumeNumber 5,
    // "\\\\.\\HarddiskVolume9" sets noDevice_, while a deleted volume 3 gives no extents and no
    // flag.
    if (p && p->Volume != 0 && d->Responds && !Fault(state, "extents"))
        extents.push_back({d->Number, p->Offset, p->Length});
    Finish(state);
    return extents;
}

// Reflects only the most recent VolumeExtents call, so read it right after that call.
bool TFakeDiskIo::LastExtentsNoDevice()
{
    std::lock_guard<std::mutex> guard(lock_);
    return noDevice_;
}

// GUID paths of every partition with a volume, in disk then partition order; no fault is asked and
// nothing is saved.
std::vector<std::string> TFakeDiskIo::Volumes()
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    std::vector<std::string> volumes;
    for (const auto& d : state.Disks) {
        for (const auto& p : d.Partitions) {
            if (p.Volume != 0)
                volumes.push_back(VolumeGuidPath(p.Volume));
        }
    }
    return volumes;
}

// At most one root: the partition's letter plus a backslash.
std::vector<std::string> TFakeDiskIo::VolumeRoots(const std::string& volume)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    const TStickPartition* p = ResolveDevice(state, volume, nullptr);
    if (!p || p->Letter.empty())
        return {};
    return {p->Letter + "\\"};
}

// For a raw disk the caller's fallback style replaces the MBR style EntryOf reports.
bool TFakeDiskIo::VolumePartition(const std::string& volume, std::uint32_t fallbackStyle, TLayoutEntry& entry)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    TStickDisk* d = nullptr;
    const TStickPartition* p = ResolveDevice(state, volume, &d);
    if (!p)
        return false;
    entry = EntryOf(*d, *p);
    if (d->Style == kStyleRaw)
        entry.Style = fallbackStyle;
    return true;
}

bool TFakeDiskIo::VolumeInformation(const std::string& root, TVolumeInformation& info)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    TStickDisk* d = nullptr;
    const TStickPartition* p = Resolve(state, root, &d);
    // A volume with no file system name gives no information.
    const bool ok = p && p->Volume != 0 && !p->FileSystem.empty() && d->Responds && !Fault(state, "volinfo");
    if (ok)
        info = {p->Label, p->Serial, p->FileSystem};
    Finish(state);
    return ok;
}

std::uint32_t TFakeDiskIo::BytesPerSector(const std::string& root)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    TStickDisk* d = nullptr;
    const TStickPartition* p = Resolve(state, root, &d);
    // 512 for any volume that has a file system on a responding disk, 0 otherwise.
    return p && p->Volume != 0 && !p->FileSystem.empty() && d->Responds ? 512u : 0u;
}

bool TFakeDiskIo::ReadDiskStart(std::uint32_t disk, std::uint32_t bytes, std::vector<std::uint8_t>& data)
{
    std::lock_guard<std::mutex> guard(lock_);
    data.clear();
    TStickState state = stick_.Load();
    const TStickDisk* d = state.Disk(disk);
    // Zero-byte requests and requests larger than the disk fail. The result is zero-padded past
    // the stored Head, e.g. asking 512 with 446 stored gives 66 trailing zeros.
    const bool ok = d && d->Responds && bytes != 0 && d->Size >= bytes && !Fault(state, "diskread");
    if (ok) {
        data.assign(bytes, 0);
        std::copy_n(d->Head.begin(), std::min<std::size_t>(bytes, d->Head.size()), data.begin());
    }
    Finish(state);
    return ok;
}

bool TFakeDiskIo::ReadVolumeStart(const std::string& letter, std::uint32_t bytes,
                                  std::vector<std::uint8_t>& data)
{
    std::lock_guard<std::mutex> guard(lock_);
    data.clear();
    TStickState state = stick_.Load();
    TStickDisk* d = nullptr;
    const TStickPartition* p = Resolve(state, letter, &d);
    // Same padding, taken from the partition's BootSector; the request is not checked against the
    // partition's length.
    const bool ok = p && p->Volume != 0 && d->Responds && bytes != 0 && !Fault(state, "volread");
    if (ok) {
        data.assign(bytes, 0);
        std::copy_n(p->BootSector.begin(), std::min<std::size_t>(bytes, p->BootSector.size()), data.begin());
    }
    Finish(state);
    return ok;
}

// A partition holding the letter gives \Device\HarddiskVolume<n>; otherwise the defined device
// target, or empty.
std::string TFakeDiskIo::DosDeviceTarget(const std::string& letter)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    const std::string drive = LetterOf(letter);
    if (const TStickPartition* p = state.ByLetter(drive))
        return "\\Device\\HarddiskVolume" + std::to_string(p->Volume);
    const auto it = state.Devices.find(drive);
    return it == state.Devices.end() ? std::string() : it->second;
}

bool TFakeDiskIo::DefineLetter(const std::string& letter, const std::string& target)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    const std::string drive = LetterOf(letter);
    // Logged before the checks, so refused attempts show in Calls too.
    calls_.push_back("define " + drive + " " + target);
    // A letter in use already keeps its meaning here; the program must not
    // stack a definition on top of one it did not make.
    const bool ok = !drive.empty() && !state.ByLetter(drive) && state.Devices.count(drive) == 0 &&
                    !Fault(state, "define");
    if (ok) {
        state.Devices[drive] = target;
        dirty_ = true;
    }
    Finish(state);
    return ok;
}

bool TFakeDiskIo::UndefineLetter(const std::string& letter, const std::string& target)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    const std::string drive = LetterOf(letter);
    calls_.push_back("undefine " + drive + " " + target);
    const auto it = state.Devices.find(drive);
    // Removes only a letter defined with exactly this target.
    const bool ok = it != state.Devices.end() && it->second == target && !Fault(state, "undefine");
    if (ok) {
        state.Devices.erase(drive);
        dirty_ = true;
    }
    Finish(state);
    return ok;
}

// Clears the partition's letter; the partition and its volume remain.
bool TFakeDiskIo::DeleteMountPoint(const std::string& letter)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    const std::string drive = LetterOf(letter);
    calls_.push_back("mountpoint " + drive);
    TStickPartition* p = state.ByLetter(drive);
    const bool ok = p && !Fault(state, "mountpoint");
    if (ok) {
        p->Letter.clear();
        dirty_ = true;
    }
    Finish(state);
    return ok;
}

// Only logged; the stick's state is not touched.
void TFakeDiskIo::NotifyDriveRemoved(const std::string& letter)
{
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("removed " + LetterOf(letter));
}

// Without a check library the outcome is Unavailable and the message is left as it was. A missing
// or held partition, or a fault, gives Failed with a message naming the root; otherwise Finished.
TCheckOutcome TFakeDiskIo::CheckVolume(const std::string& root, std::string& message)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    calls_.push_back("check " + root);
    TCheckOutcome outcome = TCheckOutcome::Finished;
    const TStickPartition* p = Resolve(state, root, nullptr);
    if (!state.CheckLibrary) {
        outcome = TCheckOutcome::Unavailable;
    } else if (!p) {
        message = "Drive Not Found: " + root;
        outcome = TCheckOutcome::Failed;
    } else if (p->Held) {
        message = "Drive In Use: " + root;
        outcome = TCheckOutcome::Failed;
    } else if (Fault(state, "check")) {
        message = "Check failed: " + root;
        outcome = TCheckOutcome::Failed;
    }
    Finish(state);
    return outcome;
}

// Same roots that MapLetters uses.
std::vector<std::string> TFakeDiskIo::LogicalDrives()
{
    std::lock_guard<std::mutex> guard(lock_);
    return RootsOf(stick_.Load());
}

bool TFakeDiskIo::DriveReady(const std::string& drive)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    TStickDisk* d = nullptr;
    const TStickPartition* p = Resolve(state, drive, &d);
    return p && p->Volume != 0 && !p->FileSystem.empty() && d->Responds;
}

// True for any resolved partition on a non-removable disk, whatever its volume or readiness.
bool TFakeDiskIo::IsFixed(const std::string& drive)
{
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    TStickDisk* d = nullptr;
    return Resolve(state, drive, &d) && !d->Removable;
}

// Outputs are zeroed first. The lock is taken only after DriveReady returns, since DriveReady
// locks too and std::mutex is not recursive.
bool TFakeDiskIo::FreeSpace(const std::string& drive, std::uint64_t& available, std::uint64_t& total,
                            std::uint64_t& totalFree)
{
    available = total = totalFree = 0;
    if (!DriveReady(drive))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    TStickState state = stick_.Load();
    const TStickPartition* p = Resolve(state, drive, nullptr);
    // available and totalFree are the partition's Free, and total is its Length.
    available = totalFree = p->Free;
    total = static_cast<std::uint64_t>(p->Length);
    return true;
}

// Any ready drive counts as writable; the folder itself is not checked.
bool TFakeDiskIo::IsWritable(const std::string& folder)
{
    return DriveReady(folder);
}
