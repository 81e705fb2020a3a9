/*
 * Writes a stick's boot content in three stages on the task's thread. The UD area gets the
 * extracted menu and personal files, one ISO per PE image found in FileDir, the extra tools image
 * and a version marker; the EFI partition gets the UEFI stores, the UEFI files, the NT6 images and
 * a marker file; the data partition then gets Other.7z's EFI files and its folder layout. After
 * each write to the stick, WaitDiskReady decides, and a false from it ends the attempt. TempDir is
 * shared scratch space: each PE image and the EFI stage extract Boot.7z into it, and ClearTempDir
 * empties it between uses.
 */
#include "usbmaker/BootContentWriter.h"

#include "base/Format.h"
#include "base/PathText.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/FileSearch.h"
#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "engine/TaskThread.h"
#include "net/VersionMarker.h"
#include "platform/AppEnvironment.h"
#include "platform/FileSystem.h"
#include "platform/ThreadError.h"
#include "platform/VolumeFiles.h"
#include "tools/BCDEditClass.h"
#include "tools/CustomDiyClass.h"
#include "tools/OscdimgClass.h"
#include "tools/SevenZipClass.h"
#include "usbmaker/ContentTexts.h"
#include "usbmaker/EfiPartition.h"

#include <array>
#include <vector>

// The thirteen category folders that LayOutDataFolders creates under the tools folder's own
// subfolder and fills from same-named folders found directly under VLT.
const char* const kToolCategories[13] = {"U盘工具",  "办公软件", "备份还原", "磁盘光盘", "辅助工具",
                                         "驱动工具", "杀毒软件", "输入法",   "数据恢复", "图形图像",
                                         "网络工具", "文件校验", "硬件检测"};

namespace {

// Bytes per mebibyte, for turning EfiMiB's answer into bytes.
constexpr std::uint64_t kMiB = 1024 * 1024;
// Compared with the thread's last error in FailEfi to set task.TimedOut; 258 is Win32's
// wait-timeout code.
constexpr std::uint32_t kWaitTimeout = 258;

// The generic stores' own entries, which the built ones replace.
constexpr const char* kPe64Template = "{E2F00EF7-AF5F-48D4-99A2-7B1C6F57E63D}";
constexpr const char* kPe32Template = "{b1ba189b-4283-4807-b257-e1a3ade3d243}";
// Made the default in the BIOS fallback store and deleted from the 64-bit UEFI store.
constexpr const char* kBiosPe32Entry = "{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}";
// Written after the comma of each UEFI entry's ramdisk device.
constexpr const char* kRamdiskOptions = "{AE5534E0-A924-466C-36B8-758539A3EE3A}";

// One PE image of FileDir and where it goes. Paths below TempDir, where
// Boot.7z is extracted.
struct TPeImage {
    const char* Wim;
    const char* Staging;    // the BIOS staging folder
    const char* StagedName; // the image's name inside it
    const char* BiosStore;  // the ready-made BIOS store; null: none
    const char* Iso;
    bool Grldr; // the ISO boots through grldr, else etfsboot.com
};
// The three images are handled in this order, each one found in FileDir extracting Boot.7z again;
// the NT5 image has no ready-made store and boots through grldr.
constexpr std::array<TPeImage, 3> kPeImages{{
    {"10PE64.wim", "BIOS\\NT6\\", "winpe_x64.wim", "BCD\\UD_10PEx64", "10PEx64.iso", false},
    {"8PE32.wim", "BIOS\\NT6\\", "winpe_x86.wim", "BCD\\UD_8PEx86", "8PEx86.iso", false},
    {"03PE.wim", "BIOS\\NT5\\", "boot\\03PE.wim", nullptr, "03PE.iso", true},
}};

// The UEFI stores, one per NT6 image.
struct TUefiImage {
    const char* Wim;
    const char* Template;
    const char* Store;
    bool Bits64;
    const char* FailedText;
};
// The entry's FailedText becomes task.LastError when copying that image to the EFI partition
// fails.
constexpr std::array<TUefiImage, 2> kUefiImages{{
    {"10PE64.wim", "BCD\\EFI_10PEx64", "UEFI\\efi\\microsoft\\boot\\BCD", true, kPe64Failed},
    {"8PE32.wim", "BCD\\EFI_8PEx86", "UEFI\\efi\\microsoft\\boot\\B32", false, kPe32Failed},
}};

// Files in the data partition's root that older sticks or other makers left.
constexpr std::array<const char*, 4> kStrayRootFiles{".disk_label", ".disk_label_2x", ".VolumeIcon.icns",
                                                     "bootmgr.efi"};

} // namespace

bool TBootContentWriter::Write(TTaskThread& task)
{
    // Without a disk the attempt ends by its own rule.
    if (!task.Disk)
        return false;
    // The short circuit keeps the order: the EFI write runs only after the UD write succeeded.
    if (!WriteUd(task) || !WriteEfi(task))
        return false;
    // Its result is not needed here: on failure it has already put its message and flags into the
    // task.
    FinishDataPartition(task);
    return true;
}

// Absent when the archive is missing from FileDir, in which case 7-Zip is not run; Yes when the
// extraction succeeds; Broken otherwise, with LastError set to the archive's name, two line breaks
// and 7-Zip's own message.
TBootContentWriter::TExtracted TBootContentWriter::Extract(TTaskThread& task, const char* archive,
                                                           bool (TSevenZipClass::*extract)())
{
    if (!s_.Env.Files().FileExists(s_.Config.FileDir + archive))
        return TExtracted::Absent;
    if ((s_.SevenZip.*extract)())
        return TExtracted::Yes;
    // A stick without its boot menu must not pass for a finished one.
    task.LastError = Format(kArchiveFailed, archive, "\r\n\r\n", s_.SevenZip.LastError.c_str());
    return TExtracted::Broken;
}

bool TBootContentWriter::WriteUd(TTaskThread& task)
{
    task.ReportStage(kStageWriteUd, 30, 180000, 70);
    const std::uint32_t disk = task.Disk->Number;
    TAppConfig& config = s_.Config;
    IFileSystem& files = s_.Env.Files();

    const TExtracted ud = Extract(task, "UD.7z", &TSevenZipClass::ExtractUD);
    // A broken UD.7z ends the attempt with LastError set but Failed left clear.
    if (ud == TExtracted::Broken)
        return false;
    if (ud == TExtracted::Yes) {
        // fbinst's own answer is not judged here: whether the stick still
        // answers decides, as after every write to the UD area.
        s_.Disks.AddMenu(disk, config.TempDir + "Fbinst.menu");
        if (!task.WaitDiskReady())
            return false;
        if (!s_.SevenZip.DefaultsIntact())
            s_.CustomDiy.ClearPersonalisationFolder();

        const std::string staged = config.TempDir + "IVLT\\IVLT\\";
        const struct {
            const char* Custom;
            const char* Staged;
        } personal[] = {
            {"Desk.jpg", "Desk.jpg"}, {"MESSAGE", "GRUB\\MESSAGE"}, {"MENU.LST", "GRUB\\MENU.LST"}};
        // Each file is copied only when the user has one and its target folder can be made; for
        // example CustomDir plus MENU.LST goes to TempDir plus IVLT\IVLT\GRUB\MENU.LST, replacing
        // the extracted one.
        for (const auto& file : personal) {
            const std::string source = config.CustomDir + file.Custom;
            const std::string target = staged + file.Staged;
            if (files.FileExists(source) && s_.Env.ForceFolder(ExtractFileDir(target)))
                s_.Env.CopyFileOver(source, target);
        }
        s_.CustomDiy.RemoveDeselectedImages(staged);

        const std::string top = config.TempDir + "IVLT\\";
        std::vector<std::string> list;
        // When the listing fails, nothing is added and no wait follows.
        if (ListFiles(files, config.TempDir + "IVLT", "*", list, false)) {
            s_.Disks.AddFiles(disk, list, "", top);
            if (!task.WaitDiskReady())
                return false;
        }
    }

    // An image missing from FileDir is skipped; every image that remains starts from a fresh
    // Boot.7z, because the end of each pass empties TempDir.
    for (const TPeImage& image : kPeImages) {
        const std::string wim = config.FileDir + image.Wim;
        if (!files.FileExists(wim))
            continue;
        const TExtracted boot = Extract(task, "Boot.7z", &TSevenZipClass::ExtractBoot);
        if (boot == TExtracted::Broken) {
            config.ClearTempDir();
            return false;
        }
        if (boot == TExtracted::Absent)
            continue;
        const std::string staging = config.TempDir + image.Staging;
        const std::string stagedWim = staging + image.StagedName;
        s_.Env.ForceFolder(ExtractFileDir(stagedWim));
        s_.Env.CopyFileOver(wim, stagedWim);
        if (image.BiosStore) {
            const std::string store = staging + "boot\\BCD";
            // For 8PE32.wim without its ready-made store, the generic store loses the entry's
            // locale, makes that entry the default, gets a zero timeout and turns off integrity
            // checks; for 10PE64.wim only the last two happen; 03PE has no store and skips this
            // step.
            if (!s_.Env.CopyFileOver(config.TempDir + image.BiosStore, store)) {
                // No ready-made store: the generic one boots the 32-bit entry
                // at once and without signature checks.
                if (!image.Grldr && std::string(image.Wim) == "8PE32.wim") {
                    s_.BcdEdit.DeleteValue(store, kBiosPe32Entry, "locale");
                    s_.BcdEdit.SetDefault(store, kBiosPe32Entry);
                }
                s_.BcdEdit.SetTimeout(store, 0);
                s_.BcdEdit.SetValue(store, "{bootmgr}", "Yes", "nointegritychecks");
            }
        }
        const std::string iso = config.TempDir + image.Iso;
        // grldr images get the grldr ISO, the others a UDF one, both built from the staging
        // folder.
        const bool made =
            image.Grldr ? s_.Oscdimg.MakeGrldrIso(staging, iso, "") : s_.Oscdimg.MakeUdfIso(staging, iso, "");
        if (!made) {
            // As with the UD archive, an ISO failure leaves Failed clear.
            task.LastError = Format(kIsoFailed, image.Iso, "\r\n\r\n", s_.Oscdimg.LastError.c_str());
            config.ClearTempDir();
            return false;
        }
        // Lands under IVLT with the ISO's own name, for example IVLT/10PEx64.iso.
        s_.Disks.AddFile(disk, iso, true, std::string("IVLT/") + image.Iso);
        if (!task.WaitDiskReady()) {
            config.ClearTempDir();
            return false;
        }
        // The next image starts from a fresh Boot.7z.
        config.ClearTempDir();
    }

    if (config.VerifyFile(config.ExToolsWim)) {
        s_.Disks.AddFile(disk, config.ExToolsWim, true, "IVLT\\" + ExtractFileName(config.ExToolsWim));
        if (!task.WaitDiskReady())
            return false;
    }

    // The marker is written in the folder of a temporary file name and removed from there as soon
    // as it has been handed to AddFile, before the wait.
    const std::string tempFolder = ExtractFilePath(s_.Env.TempFileName());
    if (!tempFolder.empty() && s_.Marker.WriteVersionMarker(tempFolder)) {
        const std::string marker = tempFolder + s_.Marker.FileName();
        s_.Disks.AddFile(disk, marker, false, "IVLT/" + s_.Marker.FileName());
        s_.Env.RemoveFile(marker);
        if (!task.WaitDiskReady())
            return false;
    }
    return true;
}

std::uint64_t TBootContentWriter::EfiPartitionBytes(std::uint32_t disk)
{
    const TPartitionRef efi = StickEfiPartition(s_.Partitions, &s_.Env.Files(), disk);
    // 0 when no EFI partition is found, which WriteEfi and FinishDataPartition take as a stick
    // without one.
    return efi ? efi->Total : 0;
}

// Always returns false, so callers can return its result directly.
bool TBootContentWriter::FailEfi(TTaskThread& task, const char* message, std::uint32_t error)
{
    task.LastError = message;
    task.Failed = true;
    if (error == kWaitTimeout)
        task.TimedOut = true;
    return false;
}

bool TBootContentWriter::WriteEfi(TTaskThread& task)
{
    const std::uint32_t disk = task.Disk->Number;
    TAppConfig& config = s_.Config;
    IFileSystem& files = s_.Env.Files();

    const std::uint64_t size = EfiPartitionBytes(disk);
    if (!task.WaitDiskReady())
        return false;
    // With no EfiMiB callback, wanted is 0. For EfiMiB 200, wanted is 209715200 bytes and 98% of
    // it is 205520896, so a 205000000-byte partition skips the EFI stage yet counts as success, as
    // does a stick without an EFI partition.
    const std::uint64_t wanted = (s_.EfiMiB ? s_.EfiMiB() : 0) * kMiB;
    if (size == 0 || static_cast<double>(size) < 0.98 * static_cast<double>(wanted))
        return true;

    task.ReportStage(kStageWriteEfi, 70, 90000, 100);
    const TExtracted boot = Extract(task, "Boot.7z", &TSevenZipClass::ExtractBoot);
    if (boot == TExtracted::Broken) {
        config.ClearTempDir();
        return false;
    }
    // Without Boot.7z there are no UEFI files to write, and the stage succeeds empty.
    if (boot == TExtracted::Absent)
        return true;

    for (const TUefiImage& image : kUefiImages) {
        if (!files.FileExists(config.FileDir + image.Wim))
            continue;
        // The ready-made template is tried first; only when that copy fails is the store built by
        // hand.
        if (!s_.Env.CopyFileOver(config.TempDir + image.Template, config.TempDir + image.Store) &&
            !BuildGenericUefiStore(config.TempDir + image.Store, image.Bits64)) {
            config.ClearTempDir();
            return false;
        }
        if (!task.WaitDiskReady())
            return false;
    }

    if (files.DirectoryExists(config.TempDir + "UEFI")) {
        if (!s_.Disks.CopyToEfi(disk, config.TempDir + "UEFI\\*", 60000, ""))
            return FailEfi(task, kUefiFilesFailed, ThreadLastError());
        if (!task.WaitDiskReady())
            return false;
    }

    // Each NT6 image goes to boot\<name> on the EFI partition, the path that the hand-built
    // stores' ramdisk device names.
    for (const TUefiImage& image : kUefiImages) {
        const std::string wim = config.FileDir + image.Wim;
        if (!files.FileExists(wim))
            continue;
        if (!s_.Disks.CopyToEfi(disk, wim, 480000, std::string("boot\\") + image.Wim))
            return FailEfi(task, image.FailedText, ThreadLastError());
        if (!task.WaitDiskReady())
            return false;
    }

    // The marker tells this program's EFI partition from a user's partition.
    std::string marker = s_.Env.TempFileName();
    if (!marker.empty() && s_.Env.WriteFile(marker, "")) {
        // When the rename fails, the temporary name is copied; the target on the EFI partition is
        // kEfiMarkerPath either way.
        const std::string renamed = ExtractFilePath(marker) + ExtractFileName(kEfiMarkerPath);
        if (s_.Volumes.MoveFileOver(marker, renamed))
            marker = renamed;
    }
    const bool copied = !marker.empty() && s_.Disks.CopyToEfi(disk, marker, 30000, kEfiMarkerPath);
    // Read right after the copy, before RemoveFile can change the thread's last error.
    const std::uint32_t error = ThreadLastError();
    if (!marker.empty())
        s_.Env.RemoveFile(marker);
    if (!copied)
        return FailEfi(task, kEfiMarkerFailed, error);
    if (!task.WaitDiskReady())
        return false;
    // TempDir is emptied here only when the whole EFI stage has succeeded.
    config.ClearTempDir();
    return true;
}

// Copies the template entry into a first entry using the highest graphics mode, creates a second
// loader entry at 1024x768, adds both to the display order and deletes the templates. The 64-bit
// store also makes the first entry the default and drops the BIOS 32-bit entry. Returns false only
// when copying or creating an entry fails.
bool TBootContentWriter::BuildGenericUefiStore(const std::string& store, bool bits64)
{
    TBCDEditClass& bcd = s_.BcdEdit;
    // For bits64 this yields ramdisk=[boot]\boot\10PE64.wim, then a comma and kRamdiskOptions.
    const std::string ramdisk =
        Format("ramdisk=[boot]\\boot\\%s,%s", bits64 ? "10PE64.wim" : "8PE32.wim", kRamdiskOptions);
    const char* title = bits64 ? "Windows 10 PE x64" : "Windows 8 PE x86";
    // The values' own results do not decide: a store that took the entries boots.
    const auto setValues = [&](const std::string& id, const char* graphics, const char* graphicsValue) {
        bcd.SetValue(store, id, ramdisk, "device");
        bcd.SetValue(store, id, "\\windows\\system32\\boot\\winload.efi", "path");
        bcd.SetValue(store, id, ramdisk, "osdevice");
        bcd.SetValue(store, id, "\\windows", "systemroot");
        // Only the 64-bit entries carry a locale; the 32-bit ones have theirs removed.
        if (bits64)
            bcd.SetValue(store, id, "zh-CN", "locale");
        else
            bcd.DeleteValue(store, id, "locale");
        bcd.SetValue(store, id, graphicsValue, graphics);
        bcd.SetValue(store, id, "OptIn", "nx");
        bcd.SetValue(store, id, "ForceEnable", "pae");
        bcd.SetValue(store, id, "Yes", "detecthal");
        bcd.SetValue(store, id, "Yes", "winpe");
    };

    std::string first;
    // CopyEntry fills first with the new entry's identifier, which every later call on it uses.
    if (!bcd.CopyEntry(store, bits64 ? kPe64Template : kPe32Template, first,
                       Format(" [1] %s %s", kBootEntryName, title)))
        return false;
    setValues(first, "GraphicsForceHighestMode", "Yes");
    bcd.AddToDisplayOrder(store, first);
    if (bits64)
        bcd.SetDefault(store, first);

    std::string second;
    if (!bcd.CreateEntry(store, second, "OSLOADER", Format(" [2] %s %s (1024x768)", kBootEntryName, title)))
        return false;
    setValues(second, "GraphicsResolution", "1024x768");
    bcd.AddToDisplayOrder(store, second);

    if (bits64) {
        bcd.DeleteEntry(store, kPe64Template);
        bcd.DeleteEntry(store, kBiosPe32Entry);
    } else {
        bcd.DeleteEntry(store, kPe32Template);
    }
    bcd.SetValue(store, "{bootmgr}", "Yes", "nointegritychecks");
    return true;
}

bool TBootContentWriter::FinishDataPartition(TTaskThread& task)
{
    if (!task.Disk)
        return true;
    TAppConfig& config = s_.Config;
    const TExtracted other = Extract(task, "Other.7z", &TSevenZipClass::ExtractOther);
    // Without Other.7z the data partition keeps its current layout, and the step counts as done.
    if (other == TExtracted::Absent)
        return true;
    // Declared before the Broken test, so OtherDir is deleted on every exit from here on, a
    // partial extraction included.
    struct TOtherFolder {
        IAppEnvironment& Env;
        const std::string& Folder;
        ~TOtherFolder() { Env.DeleteTree(Folder); }
    } otherFolder{s_.Env, config.OtherDir};
    if (other == TExtracted::Broken)
        return false;

    const std::uint32_t disk = task.Disk->Number;
    // A stick made without an EFI partition has nothing to copy to, and a
    // user's own second partition is not one.
    if (EfiPartitionBytes(disk) > 0 &&
        !s_.Disks.CopyToPartition(disk, 1, 30000, "", config.OtherDir + "EFI\\*")) {
        FailEfi(task, kEfiFilesFailed, ThreadLastError());
        return false;
    }

    // A disk that cannot be read again skips the layout, and the step still counts as done.
    if (!s_.Partitions.ReadDisk(disk))
        return true;
    // Held until the end: a temporary letter lasts as long as the record.
    const TPartitionRef first = s_.Disks.FirstPartition(disk);
    if (!first || first->Letter.empty())
        return true;
    LayOutDataFolders(first->Letter + "\\");
    return true;
}

// Recursive: files move over same-named ones in the target, and subfolders merge the same way,
// depth first.
void TBootContentWriter::MergeFolder(const std::string& from, const std::string& to)
{
    s_.Env.ForceFolder(to);
    std::vector<TDirEntry> entries;
    if (s_.Env.Files().ListDirectory(from, "*", entries)) {
        for (const TDirEntry& entry : entries) {
            const std::string source = from + "\\" + entry.Name;
            const std::string target = to + "\\" + entry.Name;
            if (entry.IsFolder)
                MergeFolder(source, target);
            else
                s_.Volumes.MoveFileOver(source, target);
        }
    }
    // Only when empty: a file that could not move stays where the user left it.
    s_.Volumes.RemoveEmptyFolder(from);
}

// Dresses a folder with an icon and a readme copied from OtherDir. Each icon piece is made normal
// before the copy so that an earlier read-only copy can be overwritten, then hidden, system and
// read-only again; an old Readme.txt is removed and the readme is written as 说明.txt.
void TBootContentWriter::DressFolder(const std::string& folder, const std::string& icon,
                                     const std::string& readme)
{
    IFileSystem& files = s_.Env.Files();
    const std::string& other = s_.Config.OtherDir;
    if (files.FileExists(icon)) {
        // The shell shows a folder's Desktop.ini icon only for a system or read-only folder.
        s_.Volumes.SetAttributes(folder, kAttrSystem | kAttrReadOnly);
        const struct {
            const char* Name;
            std::string Source;
        } pieces[] = {{"Icon.ico", icon}, {"Desktop.ini", other + "Icon.ini"}};
        for (const auto& piece : pieces) {
            const std::string target = folder + "\\" + piece.Name;
            s_.Volumes.SetAttributes(target, kAttrNormal);
            s_.Env.CopyFileOver(piece.Source, target);
            s_.Volumes.SetAttributes(target, kAttrHidden | kAttrSystem | kAttrReadOnly);
        }
    }
    if (files.FileExists(readme)) {
        s_.Volumes.SetAttributes(folder + "\\Readme.txt", kAttrNormal);
        s_.Env.RemoveFile(folder + "\\Readme.txt");
        const std::string target = folder + "\\说明.txt";
        s_.Volumes.SetAttributes(target, kAttrNormal);
        s_.Env.CopyFileOver(readme, target);
    }
}

void TBootContentWriter::LayOutDataFolders(const std::string& root)
{
    IFileSystem& files = s_.Env.Files();
    TAppConfig& config = s_.Config;
    const std::string tools = root + "VLT";
    const std::string mine = tools + "\\我的工具";
    s_.Env.ForceFolder(tools);

    // Older sticks kept these in the root.
    if (files.DirectoryExists(root + "我的工具"))
        MergeFolder(root + "我的工具", mine);
    if (files.DirectoryExists(root + "GHO"))
        MergeFolder(root + "GHO", tools);
    // Each category folder is created even when nothing is merged into it.
    for (const char* category : kToolCategories) {
        s_.Env.ForceFolder(mine + "\\" + category);
        if (files.DirectoryExists(tools + "\\" + category))
            MergeFolder(tools + "\\" + category, mine + "\\" + category);
    }

    DressFolder(tools, config.OtherDir + "VLT.ico", config.OtherDir + "VLT.txt");
    DressFolder(mine, config.OtherDir + "我的工具.ico", config.OtherDir + "我的工具.txt");

    // The extraction's error text is collected but not used, so a failed driver extraction does
    // not fail the stage.
    if (config.VerifyFile(config.DriverArchive)) {
        std::string error;
        s_.SevenZip.Extract(config.DriverArchive, tools + "\\VLTDRV\\", {}, config.Services.ArchivePassword,
                            error);
    }

    // The root's EFI and IVLT folders are removed whole.
    for (const char* folder : {"EFI", "IVLT"}) {
        if (files.DirectoryExists(root + folder))
            s_.Env.DeleteTree(root + folder);
    }
    // Attributes are cleared first so that a hidden or read-only stray file can be removed.
    for (const char* file : kStrayRootFiles) {
        if (files.FileExists(root + file)) {
            s_.Volumes.SetAttributes(root + file, kAttrNormal);
            s_.Env.RemoveFile(root + file);
        }
    }
    s_.Volumes.SetLabel(root, kDataLabel);

    const std::string soft = tools + "\\Soft\\";
    s_.Env.ForceFolder(soft);
    std::vector<TDirEntry> programs;
    // Only .exe entries directly in SoftDir are copied, each replacing any file of the same name
    // in VLT\Soft; folders are skipped.
    if (files.ListDirectory(config.SoftDir, "*.exe", programs)) {
        for (const TDirEntry& program : programs) {
            if (!program.IsFolder)
                s_.Env.CopyFileOver(config.SoftDir + program.Name, soft + program.Name);
        }
    }
}
