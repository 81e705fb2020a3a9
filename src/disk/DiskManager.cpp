/*
 * Keeps the list of physical disks found by probing numbers 0 to 15 and answers questions about
 * them and their partitions through the partition manager. Disk-level actions go to the
 * TDiskOperations slots, each only after checking that the disk is listed. Most partition work
 * first tries a drive letter held only for that work (WithLetter) and falls back to a slot when
 * that fails. Actions that change the layout re-read the disk's partitions afterwards, so later
 * queries see the new state.
 */
#include "disk/DiskManager.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "platform/DiskIo.h"
#include "platform/Drives.h"
#include "platform/ShellFiles.h"
#include "platform/SystemInfo.h"

#include <algorithm>

namespace {

// Only drive numbers below this are probed, so a disk numbered 16 or higher is never listed.
constexpr std::uint32_t kMaxDisks = 16;
constexpr std::uint64_t kMiB = 1024 * 1024;

// Returns the number and name of the record at one position. Refresh compares these position by
// position, so a different disk appearing under the same number counts as a change.
std::string Signature(const THashListEx<TDiskInfo>& list, std::size_t at)
{
    const TDiskInfo& d = list.ItemAt(at);
    return std::to_string(d.Number) + d.Name;
}

} // namespace

TDiskManager::TDiskManager(IDiskIo& io, TPartitionManager& partitions, IDrives& drives, ISystemInfo& system,
                           IShellFiles& files)
    : io_(io), partitions_(partitions), drives_(drives), system_(system), files_(files)
{
}

std::vector<TProbedDisk> TDiskManager::Probe()
{
    std::vector<TProbedDisk> found;
    for (std::uint32_t n = 0; n < kMaxDisks; ++n) {
        std::vector<std::uint8_t> descriptor;
        TProbedDisk disk;
        disk.Number = n;
        // Numbers that give no descriptor, or one shorter than 32 bytes, are skipped. A disk whose
        // geometry read fails is still listed, with Media "Unknown" and size 0.
        if (!io_.DeviceDescriptor(n, descriptor) || !ParseDeviceDescriptor(descriptor, disk))
            continue;
        TDiskGeometry geometry;
        if (io_.Geometry(n, geometry)) {
            disk.Removable = geometry.MediaType != kMediaFixed;
            disk.Media = disk.Removable ? "removable" : "fixed";
            disk.Size = geometry.DiskSize;
        }
        found.push_back(disk);
    }
    return found;
}

bool TDiskManager::Refresh()
{
    // refreshLock_ is held for the whole probe, while listLock_ is taken only for the swap below.
    // Readers therefore wait only for the swap, not for the slow probe.
    std::lock_guard<std::mutex> refreshing(refreshLock_);
    THashListEx<TDiskInfo> fresh;
    for (const auto& probed : Probe()) {
        auto disk = std::make_unique<TDiskInfo>();
        disk->Number = probed.Number;
        disk->Name = Trim(probed.Vendor + " " + probed.Product);
        // A USB disk counts as removable (2) even when its media type reports fixed.
        disk->DiskType = probed.Removable || probed.BusType == kBusTypeUsb ? 2 : 1;
        disk->Size = probed.Size;
        // Records are keyed by the number as text, which is the key Items and SetBootDisk look up.
        fresh.Add(std::to_string(probed.Number), std::move(disk));
    }
    partitions_.ClearLetters();

    std::lock_guard<std::mutex> guard(listLock_);
    // The fresh records are unmarked, so the remembered boot mark is laid again. This happens only
    // when the same number still carries the same name; a different disk under that number stays
    // unmarked.
    if (bootMark_) {
        TDiskInfo* disk = fresh.Find(std::to_string(bootMark_->Number));
        if (disk && disk->Name == bootMark_->Name) {
            disk->SystemDisk = true;
            disk->BootStyle = bootMark_->Style;
        }
    }
    // A change means a different count, or a position whose number and name differ. A size change
    // alone is not a change.
    bool changed = fresh.Count() != list_.Count();
    for (std::size_t i = 0; !changed && i < fresh.Count(); ++i)
        changed = !SameText(Signature(fresh, i), Signature(list_, i));
    list_ = std::move(fresh);
    changed_ = changed;
    // Returns whether any disk is listed, not whether the list changed.
    return list_.Count() > 0;
}

bool TDiskManager::RefreshAll()
{
    Refresh();
    // Refresh's result is not used here; Changed reads the flag that Refresh set.
    const bool changed = Changed();
    if (changed) {
        // Disks are re-read from a snapshot copy, so listLock_ is not held while the partition
        // manager reads them.
        for (const auto& disk : Snapshot())
            partitions_.ReadDisk(disk.Number);
    }
    return changed;
}

bool TDiskManager::Changed()
{
    std::lock_guard<std::mutex> guard(listLock_);
    return changed_;
}

std::size_t TDiskManager::Count()
{
    std::lock_guard<std::mutex> guard(listLock_);
    return list_.Count();
}

std::optional<TDiskInfo> TDiskManager::ItemAt(std::size_t position)
{
    std::lock_guard<std::mutex> guard(listLock_);
    if (position >= list_.Count())
        return std::nullopt;
    return list_.ItemAt(position);
}

std::optional<TDiskInfo> TDiskManager::Items(std::uint32_t number)
{
    std::lock_guard<std::mutex> guard(listLock_);
    const TDiskInfo* disk = list_.Find(std::to_string(number));
    if (!disk)
        return std::nullopt;
    return *disk;
}

bool TDiskManager::Known(std::uint32_t number)
{
    // Known builds and discards a full copy of the record just to test that it exists.
    return Items(number).has_value();
}

std::vector<TDiskInfo> TDiskManager::Snapshot()
{
    std::lock_guard<std::mutex> guard(listLock_);
    std::vector<TDiskInfo> disks;
    for (std::size_t i = 0; i < list_.Count(); ++i)
        disks.push_back(list_.ItemAt(i));
    return disks;
}

void TDiskManager::SetBootDisk(std::uint32_t number, std::uint32_t style)
{
    std::lock_guard<std::mutex> guard(listLock_);
    // An unknown number is ignored and leaves any earlier mark unchanged.
    if (TDiskInfo* disk = list_.Find(std::to_string(number))) {
        disk->SystemDisk = true;
        disk->BootStyle = style;
        bootMark_ = TBootMark{number, disk->Name, style};
    }
}

std::vector<TPartitionRef> TDiskManager::Partitions(std::uint32_t number)
{
    return partitions_.DiskItems(number);
}

TPartitionRef TDiskManager::FirstPartition(std::uint32_t number)
{
    return partitions_.Items(number, 0);
}

TPartitionRef TDiskManager::EfiPartition(std::uint32_t number)
{
    // The stick layout puts the data partition first and the EFI partition second.
    return partitions_.Count(number) >= 2 ? partitions_.Items(number, 1) : nullptr;
}

TPartitionRef TDiskManager::PartitionAt(std::uint32_t number, std::int32_t index)
{
    // A negative index means the EFI partition, which is position 1 when the disk has at least two
    // partitions and none otherwise.
    return index < 0 ? EfiPartition(number) : partitions_.Items(number, static_cast<std::uint32_t>(index));
}

void TDiskManager::DataPartitionSpace(std::uint32_t number, std::uint64_t& used, std::uint64_t& total,
                                      std::uint64_t& free)
{
    used = total = free = 0;
    // All three values stay 0 when the disk has no first partition.
    if (const TPartitionRef first = FirstPartition(number)) {
        used = first->Used;
        total = first->Total;
        free = first->Free;
    }
}

bool TDiskManager::EfiPartitionSize(std::uint32_t number, std::uint64_t& size)
{
    size = 0;
    const TPartitionRef efi = EfiPartition(number);
    if (!efi)
        return false;
    size = efi->Total;
    return true;
}

bool TDiskManager::ReleaseEfiLetter(std::uint32_t number)
{
    // The disk's partitions are re-read first, so the letter test below uses the current layout.
    if (!Known(number) || !partitions_.ReadDisk(number))
        return false;
    const TPartitionRef efi = EfiPartition(number);
    if (!efi)
        return false;
    // A partition without a letter is already in the wanted state.
    if (efi->Letter.empty())
        return true;
    if (!partitions_.RemoveLetter(efi->Disk, efi->PartitionNumber, efi->Offset, efi->Letter))
        return false;
    // The cached record is updated by hand, so later reads see no letter without another re-read.
    efi->Letter.clear();
    efi->TempLetter = false;
    return true;
}

bool TDiskManager::Responds(std::uint32_t number)
{
    TDiskGeometry geometry;
    return io_.Geometry(number, geometry);
}

bool TDiskManager::InUse(std::uint32_t number)
{
    // A disk missing from the list counts as in use. A listed one is in use when the exclusive
    // open fails.
    return !Known(number) || !io_.OpenExclusive(number);
}

bool TDiskManager::Present(std::uint32_t number)
{
    return io_.DiskPresent(number);
}

TPartitionRef TDiskManager::SystemPartition()
{
    const std::vector<TDiskInfo> disks = Snapshot();
    // Searches in two passes: first only disks marked by SetBootDisk, then every fixed disk. A
    // marked disk therefore wins, but a system partition is still found when no mark exists. Disks
    // of type 2 are never searched.
    for (const bool markedOnly : {true, false}) {
        for (const auto& disk : disks) {
            if (disk.DiskType != 1 || (markedOnly && !disk.SystemDisk))
                continue;
            for (const auto& p : partitions_.DiskItems(disk.Number)) {
                if (!p->IsSystem)
                    continue;
                // A marked disk's boot style overrides the partition's own style unless that boot
                // style is raw. The new style is written into the record the returned reference
                // points at.
                if (disk.SystemDisk && disk.BootStyle != kStyleRaw)
                    p->Style = disk.BootStyle;
                return p;
            }
        }
    }
    return nullptr;
}

std::uint32_t TDiskManager::SystemPartitionDisk()
{
    const TPartitionRef p = SystemPartition();
    return p ? p->Disk : 0;
}

bool TDiskManager::SystemPartitionLetter(bool assign, std::string& letter)
{
    letter.clear();
    const TPartitionRef p = SystemPartition();
    return p && p->IsSystem && partitions_.LetterOf(*p, assign, letter);
}

bool TDiskManager::GiveBackLetter(TPartitionInfo& partition)
{
    std::string letter;
    // The temporary letter is handed back through LetterOf with assign false. The answer is the
    // TempLetter flag as it stands after that call.
    if (partition.TempLetter)
        partitions_.LetterOf(partition, false, letter);
    return !partition.TempLetter;
}

std::uint8_t TDiskManager::CheckCapacity(std::uint32_t number, int mode, std::uint64_t udMiB,
                                         std::uint64_t efiMiB)
{
    const std::optional<TDiskInfo> disk = Items(number);
    // An unknown disk gives 3, the same answer as a disk that is too small.
    if (!disk)
        return 3;
    const std::uint64_t ud = udMiB * kMiB;
    const std::uint64_t efi = efiMiB * kMiB;
    if (mode == 3) {
        // Mode 3 uses the whole disk size. It returns 0 when the disk is 4 GiB or more, 1 when the
        // disk holds both areas, 2 when it holds only the boot area, and 3 otherwise. For example,
        // udMiB 512 and efiMiB 64 on a 1 GiB stick need 576 MiB, so the result is 1.
        if (disk->Size >> 32 >= 1)
            return 0;
        if (disk->Size >= ud + efi)
            return 1;
        return disk->Size >= ud ? 2 : 3;
    }
    if (mode == 4) {
        std::uint64_t boot = 0;
        // Reads that fail leave 0. A boot area that cannot be measured therefore gives 4 whenever
        // udMiB is above 0, and a missing EFI partition is judged by free space alone.
        BootAreaSize(number, boot);
        std::uint64_t efiSize = 0;
        EfiPartitionSize(number, efiSize);
        std::uint64_t used = 0, total = 0, free = 0;
        DataPartitionSpace(number, used, total, free);
        if (boot < ud)
            return 4;
        // The EFI partition counts as big enough at 98% of the asked size. For example, efiMiB 100
        // against an existing 99 MiB partition is 99%, so the result is 0.
        if (static_cast<double>(efiSize) >= 0.98 * static_cast<double>(efi))
            return 0;
        return efiSize + free >= efi ? 1 : 2;
    }
    return 3;
}

TPartitionRef TDiskManager::WindowsPartition()
{
    // The Windows folder's drive part is matched to a partition by its letter.
    return partitions_.FindByLetter(ExtractFileDrive(drives_.WindowsDir()));
}

bool TDiskManager::WindowsDriveHasSpace(std::uint64_t bytes)
{
    const TPartitionRef p = partitions_.FindByLetter(ExtractFileDrive(drives_.WindowsDir()));
    return p && p->Free >= bytes;
}

bool TDiskManager::WithLetter(TPartitionInfo& partition, const std::function<bool(const std::string&)>& work)
{
    std::string letter;
    // Gets the partition's letter, assigning one when it has none.
    if (!partitions_.LetterOf(partition, true, letter))
        return false;
    // The letter may have been taken away and given to another volume since
    // the partitions were read; never work through a letter that moved.
    const bool ok = partitions_.LetterIsOn(letter, partition.Disk, partition.Offset) && work(letter);
    std::string released;
    // After any work done through a letter, LetterOf with assign false is called, and its own
    // result is not checked. The caller sees only the work's outcome.
    partitions_.LetterOf(partition, false, released);
    return ok;
}

bool TDiskManager::ClearEfiPartition(std::uint32_t number)
{
    const TPartitionRef efi = EfiPartition(number);
    // The letter route deletes everything under the EFI partition's root. When there is no EFI
    // partition or that deletion fails, the tool's ClearPartition on position 1 is tried.
    if (efi && WithLetter(*efi, [&](const std::string& letter) { return files_.DeleteTree(letter + "\\*"); }))
        return true;
    return Known(number) && Operations.ClearPartition && Operations.ClearPartition(number, 1);
}

bool TDiskManager::CopyToPartition(std::uint32_t number, std::int32_t index, int kind,
                                   const std::string& fileName, const std::string& source)
{
    const TPartitionRef partition = PartitionAt(number, index);
    // The letter route runs only on version 6 and later. Older systems, and any failure on the
    // letter route, go to the tool's CopyToPartition.
    const bool vistaOrLater = system_.WindowsVersion().Major >= 6;
    if (partition && vistaOrLater) {
        const bool copied = WithLetter(*partition, [&](const std::string& letter) {
            const std::string root = letter + "\\";
            if (!drives_.DriveReady(root))
                return false;
            // Source is copied as one file to root + fileName when fileName is given, source
            // exists as a file and ExtractFileExt gives more than one character. Otherwise
            // fileName names a folder on the partition, which is created and receives source.
            const bool toFile =
                !fileName.empty() && files_.FileExists(source) && ExtractFileExt(source).size() > 1;
            if (toFile) {
                const std::string target = root + fileName;
                return files_.ForceFolder(ExtractFileDir(target)) && files_.CopyFiles(source, target);
            }
            const std::string folder = root + fileName;
            return files_.ForceFolder(folder) && files_.CopyFiles(source, folder);
        });
        if (copied)
            return true;
    }
    return Known(number) && Operations.CopyToPartition &&
           Operations.CopyToPartition(number, index, kind, fileName, source);
}

bool TDiskManager::CopyToEfi(std::uint32_t number, const std::string& source, int kind,
                             const std::string& fileName)
{
    // Position 1 is passed directly, not -1, so the EFI partition is looked up by position rather
    // than through EfiPartition's two-partition test.
    return CopyToPartition(number, 1, kind, fileName, source);
}

bool TDiskManager::FormatDataPartition(std::uint32_t number, TFileSystemType fileSystem,
                                       const std::string& label)
{
    const TPartitionRef first = FirstPartition(number);
    if (!first)
        return false;
    // On Windows XP and older an NTFS data partition is left to the partition tool.
    const bool xpOrOlder = system_.WindowsVersion().Major < 6;
    // NTFS on version 5 or older skips the letter route and goes straight to the tool.
    if (!(xpOrOlder && fileSystem == fstNTFS)) {
        const bool formatted = WithLetter(*first, [&](const std::string& letter) {
            return partitions_.FormatVolume(letter, fileSystem, label, *first) &&
                   drives_.DriveReady(letter + "\\");
        });
        // A failed exFAT format on the letter route is final and the tool is not tried. Other
        // failures fall back to the tool's format of position 0.
        if (formatted || fileSystem == fstExFat)
            return formatted;
    }
    return Known(number) && Operations.FormatPartition &&
           Operations.FormatPartition(number, 0, fileSystem, label);
}

bool TDiskManager::InitialiseDisk(std::uint32_t number)
{
    if (!Known(number) || !Operations.InitialiseDisk || !Operations.InitialiseDisk(number))
        return false;
    // The partitions are re-read so later queries see the new layout; the re-read's result is not
    // checked.
    partitions_.ReadDisk(number);
    return true;
}

bool TDiskManager::CreateBootArea(std::uint32_t number, bool zip, bool force, bool chs,
                                  std::uint32_t extendedMiB)
{
    return Known(number) && Operations.CreateBootArea &&
           Operations.CreateBootArea(number, zip, force, chs, extendedMiB);
}

bool TDiskManager::BootAreaSize(std::uint32_t number, std::uint64_t& bytes)
{
    bytes = 0;
    return Known(number) && Operations.BootAreaSize && Operations.BootAreaSize(number, bytes);
}

bool TDiskManager::AddFile(std::uint32_t number, const std::string& file, bool extended,
                           const std::string& name)
{
    // The source file must exist before the slot is called.
    return Known(number) && Operations.AddFile && files_.FileExists(file) &&
           Operations.AddFile(number, file, extended, name);
}

bool TDiskManager::AddFiles(std::uint32_t number, const std::vector<std::string>& files,
                            const std::string& destPrefix, const std::string& sourceRoot)
{
    if (!Known(number) || !Operations.AddFile)
        return false;
    const std::string root = IncludeTrailingDelimiter(sourceRoot);
    for (const auto& file : files) {
        // Folders in the list are only the way to their files.
        if (!files_.FileExists(file))
            continue;
        // A file below sourceRoot keeps its relative path, while a file outside it keeps only its
        // name. For example, root "D:\src\" and "D:\src\efi\boot.efi" give destPrefix +
        // "efi\boot.efi".
        const std::string relative = file.size() > root.size() && SameText(file.substr(0, root.size()), root)
                                         ? file.substr(root.size())
                                         : ExtractFileName(file);
        // Files are added in list order, so a failure leaves the earlier files already added.
        if (!Operations.AddFile(number, file, true, destPrefix + relative))
            return false;
    }
    return true;
}

bool TDiskManager::AddMenu(std::uint32_t number, const std::string& menu)
{
    return Known(number) && Operations.AddMenu && Operations.AddMenu(number, menu);
}

bool TDiskManager::ClearBootArea(std::uint32_t number)
{
    return Known(number) && Operations.ClearBootArea && Operations.ClearBootArea(number);
}

bool TDiskManager::CreateEfiPartition(std::uint32_t number)
{
    if (!Known(number) || !Operations.CreateEfiPartition || !Operations.CreateEfiPartition(number))
        return false;
    // The new EFI partition is read in, so EfiPartition can find it afterwards.
    partitions_.ReadDisk(number);
    return true;
}

bool TDiskManager::ResizePartition(std::uint32_t number, std::uint32_t index, const std::string& side,
                                   std::int64_t mib)
{
    if (!Known(number) || !Operations.ResizePartition ||
        !Operations.ResizePartition(number, index, side, mib))
        return false;
    partitions_.ReadDisk(number);
    return true;
}

bool TDiskManager::DeletePartition(std::uint32_t number, std::uint32_t index)
{
    // Unlike ResizePartition, this does not re-read the partitions afterwards.
    return Known(number) && Operations.DeletePartition && Operations.DeletePartition(number, index);
}
