/*
 * Reads each disk's partition layout into shared records, joins each partition with its volume,
 * letter, size, label and file system, and formats or checks those volumes through the system's
 * FORMAT and CHKDSK. ReadDisk builds a disk's records outside the list lock with NewRecord and
 * Complete, then swaps the disk's old records for them in one locked step. Complete calls
 * LetterOf, which may define a temporary letter through AssignLetter so the volume can be queried
 * and then gives it back. Every record's deleter releases a temporary letter it still holds.
 * FormatVolume and CheckVolume need a drive letter, which callers get from LetterOf.
 */
#include "disk/PartitionManager.h"

#include "base/Text.h"
#include "core/PartitionOrder.h"
#include "core/ProcessRunner.h"
#include "core/StopScope.h"
#include "core/VolumeLabel.h"
#include "platform/Drives.h"
#include "platform/FsRedirection.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// GPT types that are not user partitions besides MSR and recovery: Apple Core
// Storage, Apple boot, APFS and two vendors' recovery/boot partitions.
constexpr const char* kHiddenGptTypes[] = {
    "{53746F72-6167-11AA-AA11-00306543ECAC}", "{426F6F74-0000-11AA-AA11-00306543ECAC}",
    "{7C3457EF-0000-11AA-AA11-00306543ECAC}", "{F4019732-066E-4E12-8273-346C5641494F}",
    "{BFBFAFE7-A34F-448A-9A5B-6213EB736C22}",
};

// MBR partition type that DynamicDisk treats as a dynamic-disk partition.
constexpr std::uint8_t kMbrDynamic = 0x42;

bool IsGpt(const TLayoutEntry& e)
{
    return e.Style == kStyleGpt;
}

// MSR and recovery partitions carry no partition number here.
bool Unnumbered(const TLayoutEntry& e)
{
    // Only GPT entries can be unnumbered; an MBR entry always gets a partition number in Complete.
    return IsGpt(e) && (SameText(e.GptType, GptTypes::Msr) || SameText(e.GptType, GptTypes::Recovery));
}

// Hidden entries get VisibleIndex 0; unnumbered ones are hidden too, but the EFI system partition
// is not, so it still counts among the visible ones.
bool Hidden(const TLayoutEntry& e)
{
    if (!IsGpt(e))
        return false;
    if (Unnumbered(e))
        return true;
    return std::any_of(std::begin(kHiddenGptTypes), std::end(kHiddenGptTypes),
                       [&](const char* type) { return SameText(e.GptType, type); });
}

std::string Target(std::uint32_t disk, std::uint32_t partitionNumber)
{
    // Example: disk 0, partition 2 gives "\Device\Harddisk0\Partition2", the target that
    // AssignLetter defines and that ReleaseLetter names when undefining.
    return "\\Device\\Harddisk" + std::to_string(disk) + "\\Partition" + std::to_string(partitionNumber);
}

bool ExtentsHold(const std::vector<TDiskExtent>& extents, std::uint32_t disk, std::int64_t offset)
{
    // Only disk and start offset are compared, not length.
    return std::any_of(extents.begin(), extents.end(),
                       [&](const TDiskExtent& e) { return e.Disk == disk && e.Offset == offset; });
}

// Removes our definition of the letter; the mount point goes only when the
// definition is gone some other way and the letter still leads to the
// partition, so a letter that now belongs to another volume is left alone.
bool ReleaseLetter(IDiskIo& io, std::uint32_t disk, std::uint32_t partitionNumber, std::int64_t offset,
                   const std::string& letter)
{
    bool removed = io.UndefineLetter(letter, Target(disk, partitionNumber));
    if (!removed && ExtentsHold(io.VolumeExtents(letter), disk, offset))
        removed = io.DeleteMountPoint(letter);
    if (removed)
        io.NotifyDriveRemoved(letter);
    return removed;
}

} // namespace

// The manager keeps references only, so every passed object must outlive it; redirection may be
// null.
TPartitionManager::TPartitionManager(IDiskIo& io, IDrives& drives, TProcessRunner& runner,
                                     ISystemInfo& system, IFsRedirection* redirection)
    : io_(io), drives_(drives), runner_(runner), system_(system), redirection_(redirection)
{
}

TPartitionManager::~TPartitionManager()
{
    // Records held only by the list are freed here and give back their temporary letters; records
    // still held elsewhere live on.
    std::lock_guard<std::mutex> guard(listLock_);
    list_.Clear();
}

std::string TPartitionManager::DriveOf(const std::string& text)
{
    // Examples: "x" and "c:\foo" give "X:" and "C:", while "cd" and "1:" give an empty string.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return "";
    if (text.size() > 1 && text[1] != ':')
        return "";
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])))) + ":";
}

TPartitionRef TPartitionManager::NewRecord()
{
    // The deleter keeps only the IDiskIo pointer, so a record released after the manager is gone
    // still needs that IDiskIo object alive.
    IDiskIo* io = &io_;
    return TPartitionRef(new TPartitionInfo, [io](TPartitionInfo* p) {
        if (p->TempLetter && !p->Letter.empty())
            ReleaseLetter(*io, p->Disk, p->PartitionNumber, p->Offset, p->Letter);
        delete p;
    });
}

bool TPartitionManager::DynamicDisk(const TDriveLayout& layout) const
{
    // True when any entry is an LDM metadata or data partition (GPT) or has the dynamic MBR type.
    return std::any_of(layout.Entries.begin(), layout.Entries.end(), [](const TLayoutEntry& e) {
        return IsGpt(e) ? SameText(e.GptType, GptTypes::LdmMetadata) || SameText(e.GptType, GptTypes::LdmData)
                        : e.MbrType == kMbrDynamic;
    });
}

std::vector<TLayoutEntry> TPartitionManager::DynamicEntries(std::uint32_t disk, std::uint32_t style)
{
    std::vector<TLayoutEntry> entries;
    // Builds one entry per fixed-disk volume whose partition extent lies on this disk, replacing
    // the layout entries that only describe the dynamic disk's container.
    for (const auto& volume : io_.Volumes()) {
        const auto roots = io_.VolumeRoots(volume);
        // Volumes shown on removable or CD drives are not this disk's.
        if (std::any_of(roots.begin(), roots.end(),
                        [&](const std::string& root) { return !drives_.IsFixed(root); }))
            continue;
        TLayoutEntry entry;
        if (!io_.VolumePartition(volume, style, entry))
            continue;
        std::string path = volume;
        // The volume name ends in a backslash that is dropped before asking for its extents.
        if (!path.empty() && path.back() == '\\')
            path.pop_back();
        const auto extents = io_.VolumeExtents(path);
        const auto first = std::find_if(extents.begin(), extents.end(), [&](const TDiskExtent& e) {
            return e.Disk == disk || e.Length != entry.Length;
        });
        if (first == extents.end() || first->Disk != disk)
            continue;
        // The entry takes the offset of its extent on this disk; a second volume at an offset
        // already taken is dropped.
        entry.Offset = first->Offset;
        const bool known = std::any_of(entries.begin(), entries.end(),
                                       [&](const TLayoutEntry& e) { return e.Offset == entry.Offset; });
        if (!known)
            entries.push_back(entry);
    }
    // Sorting by offset makes Index in ReadDisk follow the partitions' positions on the disk.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TLayoutEntry& a, const TLayoutEntry& b) { return a.Offset < b.Offset; });
    return entries;
}

bool TPartitionManager::ReadDisk(std::uint32_t disk)
{
    // Held for the whole read, so two reads of the same disk cannot both build records and then
    // both insert them.
    std::lock_guard<std::mutex> reading(readLock_);
    std::vector<TPartitionRef> fresh;
    TDriveLayout layout;
    const bool read = io_.DriveLayout(disk, layout);
    if (read) {
        std::vector<TLayoutEntry> entries = PartitionsByPosition(layout);
        if (DynamicDisk(layout)) {
            auto volumes = DynamicEntries(disk, layout.Style);
            // If no volume of a dynamic disk could be placed, the layout entries are kept.
            if (!volumes.empty())
                entries = std::move(volumes);
        }
        std::uint32_t numbered = 0;
        std::uint32_t visible = 0;
        // Complete runs before listLock_ is taken because it locks listLock_ itself for letters_,
        // and std::mutex cannot be locked twice by one thread.
        for (const auto& entry : entries) {
            TPartitionRef record = NewRecord();
            record->Disk = disk;
            record->Index = static_cast<std::uint32_t>(fresh.size());
            record->LayoutEntry = entry;
            Complete(*record, numbered, visible);
            fresh.push_back(record);
        }
    }

    // The disk's old entries leave and the new ones arrive in one step; the
    // old ones are freed (their temporary letters released) outside the lock.
    std::vector<TPartitionRef> old;
    {
        std::lock_guard<std::mutex> guard(listLock_);
        // Walks backwards so RemoveAt does not shift the items not yet visited.
        for (std::size_t i = list_.Count(); i-- > 0;) {
            if (list_.ItemAt(i)->Disk == disk) {
                old.push_back(list_.ItemAt(i));
                list_.RemoveAt(i);
            }
        }
        for (const auto& record : fresh)
            list_.Add(std::to_string(++next_), std::make_unique<TPartitionRef>(record));
    }
    // The records in old are destroyed here, after the lock is released, because their deleters
    // may undefine letters through the system.
    return read;
}

void TPartitionManager::Complete(TPartitionInfo& p, std::uint32_t& numbered, std::uint32_t& visible)
{
    const TLayoutEntry& e = p.LayoutEntry;
    p.IsPartition = !Unnumbered(e);
    // numbered and visible are carried across the disk's entries. Example, GPT with EFI, MSR and
    // data: PartitionNumber 1, 0, 2 and VisibleIndex 1, 0, 2; on MBR VisibleIndex is simply Index
    // + 1.
    p.PartitionNumber = p.IsPartition ? ++numbered : 0;
    if (!IsGpt(e))
        p.VisibleIndex = p.Index + 1;
    else
        p.VisibleIndex = Hidden(e) ? 0 : ++visible;
    p.Offset = e.Offset;
    p.Length = e.Length;
    p.IsSystem = IsGpt(e) ? SameText(e.GptType, GptTypes::EfiSystem) : e.Active;
    p.Style = p.LayoutStyle = e.Style;

    std::string letter;
    // Assigns a temporary letter if needed, since free space and volume information are queried
    // through the letter.
    if (LetterOf(p, true, letter)) {
        std::uint64_t available = 0, total = 0, totalFree = 0;
        if (drives_.FreeSpace(letter + "\\", available, total, totalFree)) {
            p.Free = available;
            p.Total = total;
        } else {
            // When free space cannot be read, Total falls back to the partition length and Free
            // stays 0, so Used becomes the whole length.
            p.Total = static_cast<std::uint64_t>(p.Length);
        }
        // Guards the unsigned subtraction against Free exceeding Total.
        p.Used = p.Total >= p.Free ? p.Total - p.Free : 0;
        TVolumeInformation info;
        if (io_.VolumeInformation(letter + "\\", info)) {
            p.VolumeLabel = info.Label;
            p.SerialNumber = info.Serial;
            p.FileSystem = info.FileSystem;
        }
        p.VolumeDevice = FindVolumeDevice(p);
    }
    if (p.TempLetter) {
        // The temporary letter is given back once the volume has been read; if removal fails the
        // record keeps it and its deleter tries again.
        LetterOf(p, false, letter);
    } else if (!p.Letter.empty()) {
        std::lock_guard<std::mutex> guard(listLock_);
        // Only permanent letters are gathered, each once, until ClearLetters.
        if (std::find(letters_.begin(), letters_.end(), p.Letter) == letters_.end())
            letters_.push_back(p.Letter);
    }
}

std::size_t TPartitionManager::Count(std::uint32_t disk)
{
    // Copies the disk's records only to count them.
    return DiskItems(disk).size();
}

std::vector<TPartitionRef> TPartitionManager::DiskItems(std::uint32_t disk)
{
    std::lock_guard<std::mutex> guard(listLock_);
    std::vector<TPartitionRef> items;
    for (std::size_t i = 0; i < list_.Count(); ++i) {
        if (list_.ItemAt(i)->Disk == disk)
            items.push_back(list_.ItemAt(i));
    }
    return items;
}

TPartitionRef TPartitionManager::Items(std::uint32_t disk, std::uint32_t index)
{
    // Linear search by Index; nullptr when the disk has no record at that index.
    for (const auto& p : DiskItems(disk)) {
        if (p->Index == index)
            return p;
    }
    return nullptr;
}

TPartitionRef TPartitionManager::FindByLetter(const std::string& letter)
{
    // Normalizes input such as "c" or "c:\" to "C:" before comparing.
    const std::string drive = DriveOf(letter);
    if (drive.empty())
        return nullptr;
    std::lock_guard<std::mutex> guard(listLock_);
    for (std::size_t i = 0; i < list_.Count(); ++i) {
        if (SameText(list_.ItemAt(i)->Letter, drive))
            return list_.ItemAt(i);
    }
    return nullptr;
}

bool TPartitionManager::LetterOf(TPartitionInfo& p, bool assign, std::string& letter)
{
    letter.clear();
    if (!p.Letter.empty()) {
        // A call with assign false on a record with a temporary letter is how the letter is given
        // back.
        if (!assign && p.TempLetter) {
            // A letter that will not go stays recorded; the record removes it when freed.
            if (RemoveLetter(p.Disk, p.PartitionNumber, p.Offset, p.Letter)) {
                p.Letter.clear();
                p.TempLetter = false;
            }
            return false;
        }
        letter = p.Letter;
        return true;
    }
    if (!assign) {
        char text[32];
        // Example: disk 0, partition 3 gives "1:3".
        std::snprintf(text, sizeof text, "%u:%u", p.Disk + 1, p.PartitionNumber);
        letter = text;
        return true;
    }
    std::string found = FindVolumeLetter(p);
    // Unnumbered partitions have no "\Device\HarddiskD\PartitionN" target, so they get no
    // temporary letter.
    if (found.empty() && p.IsPartition && AssignLetter(p.Disk, p.PartitionNumber, found)) {
        // The definition names the partition by number; make sure the number
        // led to this partition before anything is written through the letter.
        if (LetterIsOn(found, p.Disk, p.Offset)) {
            p.TempLetter = true;
        } else {
            // A letter that leads elsewhere is removed at once; RemoveLetter's extent check keeps
            // it from deleting another volume's mount point.
            RemoveLetter(p.Disk, p.PartitionNumber, p.Offset, found);
            found.clear();
        }
    }
    p.Letter = found;
    letter = found;
    return !letter.empty();
}

std::string TPartitionManager::FindVolumeLetter(const TPartitionInfo& p)
{
    for (const auto& root : drives_.LogicalDrives()) {
        const std::string drive = DriveOf(root);
        // A: and B: are skipped, presumably to avoid querying floppy drives.
        if (drive.empty() || drive == "A:" || drive == "B:")
            continue;
        for (const auto& e : io_.VolumeExtents(drive)) {
            // Unlike ExtentsHold, disk, offset and length must all match.
            if (e.Disk == p.Disk && e.Offset == p.Offset && e.Length == p.Length)
                return drive;
        }
    }
    return "";
}

std::string TPartitionManager::FindVolumeDevice(const TPartitionInfo& p)
{
    // Tries HarddiskVolume1 to 255 in turn, stopping early at the first number that reports no
    // such device.
    for (int v = 1; v <= 255; ++v) {
        const auto extents = io_.VolumeExtents("\\\\.\\HarddiskVolume" + std::to_string(v));
        for (const auto& e : extents) {
            if (e.Disk == p.Disk && e.Offset == p.Offset && e.Length == p.Length)
                return "\\Device\\HarddiskVolume" + std::to_string(v);
        }
        if (extents.empty() && io_.LastExtentsNoDevice())
            break;
    }
    return "";
}

std::vector<TDiskExtent> TPartitionManager::VolumeExtents(const std::string& path)
{
    // Only a bare "x:" is normalized; any other path just loses a trailing backslash, so "C:\"
    // also becomes "C:".
    if (path.size() == 2 && path[1] == ':')
        return io_.VolumeExtents(DriveOf(path));
    std::string device = path;
    if (!device.empty() && device.back() == '\\')
        device.pop_back();
    return io_.VolumeExtents(device);
}

bool TPartitionManager::LetterIsOn(const std::string& letter, std::uint32_t disk, std::int64_t offset)
{
    const std::string drive = DriveOf(letter);
    return !drive.empty() && ExtentsHold(io_.VolumeExtents(drive), disk, offset);
}

bool TPartitionManager::AssignLetter(std::uint32_t disk, std::uint32_t partitionNumber, std::string& letter)
{
    letter.clear();
    std::set<std::string> taken;
    for (const auto& root : drives_.LogicalDrives())
        taken.insert(DriveOf(root));
    // A drive that is listed but not ready (an empty CD drive) is not free, and
    // neither is a letter defined as some device without being a drive.
    for (char c = 'C'; c <= 'Z'; ++c) {
        // The first free letter from C: on is taken; if defining it fails, no later letter is
        // tried.
        const std::string candidate = std::string(1, c) + ":";
        if (taken.count(candidate) != 0 || !io_.DosDeviceTarget(candidate).empty())
            continue;
        if (!io_.DefineLetter(candidate, Target(disk, partitionNumber)))
            return false;
        letter = candidate;
        return true;
    }
    return false;
}

bool TPartitionManager::RemoveLetter(std::uint32_t disk, std::uint32_t partitionNumber, std::int64_t offset,
                                     const std::string& letter)
{
    const std::string drive = DriveOf(letter);
    // Input is normalized first, so "x" and "X:\" release "X:".
    return !drive.empty() && ReleaseLetter(io_, disk, partitionNumber, offset, drive);
}

std::vector<std::string> TPartitionManager::Letters()
{
    std::lock_guard<std::mutex> guard(listLock_);
    return letters_;
}

void TPartitionManager::ClearLetters()
{
    std::lock_guard<std::mutex> guard(listLock_);
    letters_.clear();
}

bool TPartitionManager::RunSystemCommand(const std::string& commandLine, std::uint32_t& exitCode)
{
    TRedirectionOff off(redirection_, system_.IsWow64());
    std::string output;
    // The command runs in the system folder while off is alive; its captured output is discarded.
    return runner_.RunShellCapture(commandLine, output, exitCode, system_.SystemDir());
}

bool TPartitionManager::FormatVolume(const std::string& letter, TFileSystemType fileSystem,
                                     const std::string& label, const TPartitionInfo& expected)
{
    LastError.clear();
    const std::string drive = DriveOf(letter);
    // Only a letter given exactly as "X:" is accepted.
    if (drive.empty() || letter.size() != 2) {
        LastError = "No drive letter to format";
        return false;
    }
    // Checked just before FORMAT so a letter that has moved to another volume since LetterOf is
    // never formatted.
    if (!LetterIsOn(drive, expected.Disk, expected.Offset)) {
        LastError = "Drive " + drive + " is not the partition to format";
        return false;
    }
    const std::string cleanLabel = CommandLineLabel(label);
    const std::string fs(Text(fileSystem));
    char commandLine[512];
    std::snprintf(commandLine, sizeof commandLine, "FORMAT %s /FS:%s /V:%s /Q /X /Y /A:%s", drive.c_str(),
                  fs.c_str(), cleanLabel.c_str(), std::string(AllocationUnit(fileSystem)).c_str());
    std::uint32_t exitCode = 0;
    if (!RunSystemCommand(commandLine, exitCode)) {
        LastError = "FORMAT could not be run";
        return false;
    }
    if (exitCode != 0) {
        LastError = "FORMAT ended with code " + std::to_string(exitCode);
        return false;
    }
    TVolumeInformation info;
    // A zero exit code alone is not trusted; the volume must also report the asked-for file
    // system.
    if (!io_.VolumeInformation(drive + "\\", info) || !SameText(info.FileSystem, fs)) {
        LastError = "Drive " + drive + " does not report " + fs + " after FORMAT";
        return false;
    }
    return true;
}

bool TPartitionManager::CheckVolume(const std::string& letter)
{
    LastError.clear();
    const std::string drive = DriveOf(letter);
    if (drive.empty()) {
        LastError = "No drive letter to check";
        return false;
    }
    // A volume that is briefly held (a scanner, the shell) often frees up
    // between attempts; a stopped task tries no more.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StopRequested()) {
            LastError = "The check of " + drive + " was stopped";
            return false;
        }
        std::string message;
        // Finished ends at once, and Unavailable stops the retries; any other outcome tries again
        // up to three times, keeping the last message.
        const TCheckOutcome outcome = io_.CheckVolume(drive + "\\", message);
        if (outcome == TCheckOutcome::Finished)
            return true;
        LastError = message;
        if (outcome == TCheckOutcome::Unavailable)
            break;
    }
    char commandLine[64];
    std::snprintf(commandLine, sizeof commandLine, "CHKDSK %s /F /X", drive.c_str());
    std::uint32_t exitCode = 0;
    if (!RunSystemCommand(commandLine, exitCode)) {
        LastError = "CHKDSK could not be run";
        return false;
    }
    // 3: the disk could not be checked or its errors were not fixed.
    if (exitCode == 3) {
        LastError = "CHKDSK could not fix " + drive;
        return false;
    }
    LastError.clear();
    return true;
}

bool TPartitionManager::CheckDiskVolumes(std::uint32_t disk)
{
    bool allGood = true;
    // Each volume on the disk is checked even after one fails; LastError then holds the outcome of
    // the last check only.
    for (const auto& root : drives_.LogicalDrives()) {
        const std::string drive = DriveOf(root);
        if (drive.empty() || drive == "A:" || drive == "B:")
            continue;
        const auto extents = io_.VolumeExtents(drive);
        const bool onDisk =
            std::any_of(extents.begin(), extents.end(), [&](const TDiskExtent& e) { return e.Disk == disk; });
        if (onDisk && !CheckVolume(drive))
            allGood = false;
    }
    return allGood;
}
