// The boot-content write on the virtual stick: fbinst, oscdimg and bcdedit as
// stand-ins in process, the real 7-Zip library of the host for the archives.
#include "usbmaker/BootContentWriter.h"

#include "core/ProcessRunner.h"
#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "engine/DiskToolSlots.h"
#include "engine/TaskThread.h"
#include "engine/UiDispatcher.h"
#include "engine/WorkThread.h"
#include "net/VersionMarker.h"
#include "platform/ThreadError.h"
#include "support/DrivesWithC.h"
#include "support/FakeDiskIo.h"
#include "support/FakeShellFiles.h"
#include "support/FakeSystem.h"
#include "support/FakeVolumeFiles.h"
#include "support/VirtualStick.h"
#include "support/standins/StandInLauncher.h"
#include "tools/ArchiveFixture.h"
#include "tools/BCDEditClass.h"
#include "tools/CustomDiyClass.h"
#include "tools/DiskTools.h"
#include "tools/OscdimgClass.h"
#include "tools/SevenZipClass.h"
#include "usbmaker/ContentTexts.h"
#include "usbmaker/EfiPartition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
// One MiB in bytes; every offset and length below is a multiple of it.
constexpr std::int64_t kMiB = 1 << 20;
// The stick's size in MiB (7.5 GiB).
constexpr std::uint64_t kStickMiB = 7680;
// The EFI partition's size in MiB, and also what the writer's EfiMiB callback returns, so the
// partition made below counts as full size.
constexpr std::uint64_t kEfiMiB = 200;

// The shell's copy fails for a source holding Needle, leaving Error as the
// thread's last error; the partition tool (not connected to an archive
// here) cannot stand in for it.
class TFailingShell : public TFakeShellFiles {
public:
    // An empty Needle never fails, so the shell copies normally until a test sets one; a match
    // fails the copy after setting Error as the thread's last error.
    bool CopyFiles(const std::string& source, const std::string& destination) override
    {
        if (!Needle.empty() && source.find(Needle) != std::string::npos) {
            SetThreadLastError(Error);
            return false;
        }
        return TFakeShellFiles::CopyFiles(source, destination);
    }
    std::string Needle;
    std::uint32_t Error = 0;
};

// Each store text in these tests begins with a regf line followed by its entries.
std::string Regf(const std::string& body)
{
    return "regf\n" + body;
}

// The generic stores as Boot.7z carries them.
const std::string kGenericUefiStore =
    Regf("[{bootmgr}] Windows Boot Manager\ndescription=Windows Boot Manager\n"
         "[{E2F00EF7-AF5F-48D4-99A2-7B1C6F57E63D}] Windows Boot Loader\n"
         "description=PE\n"
         "[{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}] Windows Boot Loader\n"
         "description=PE32\n");
// The 32-bit UEFI store carries a loader entry and a locale line;
// WithoutReadyMadeStoresTheGenericOnesAreEdited expects both to be gone after editing.
const std::string kGenericUefi32Store =
    Regf("[{bootmgr}] Windows Boot Manager\ndescription=Windows Boot Manager\n"
         "[{b1ba189b-4283-4807-b257-e1a3ade3d243}] Windows Boot Loader\n"
         "description=PE32\nlocale=en-US\n");
// The BIOS store has a single PE32 loader entry besides the boot manager.
const std::string kGenericBiosStore =
    Regf("[{bootmgr}] Windows Boot Manager\ndescription=Windows Boot Manager\n"
         "[{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}] Windows Boot Loader\n"
         "description=PE32\nlocale=en-US\n");

// The fixture records the tools, images and archives the writer checks, packs the archives from
// staged trees, then builds a stick with a boot area, a lettered data partition and a 200 MiB EFI
// partition.
class BootContent : public testing::Test, public TArchiveFixture {
protected:
    BootContent()
    {
        // The disk tools are connected before any disk or partition is read.
        ConnectDiskTools(disks, partitions, tools);
        // Each tool file is written and its hash recorded, so the writer's file checks accept it.
        for (const char* tool :
             {"fbinst.exe", "GDisk32.exe", "BOOTICEx86.exe", "bcdedit.exe", "Oscdimg\\oscdimg_amd64.exe",
              "Oscdimg\\etfsboot.com", "Oscdimg\\efisys.bin", "Oscdimg\\grldr"})
            Record(config->BinDir + tool, std::string("the tool ") + tool);
        Record(config->ExToolsWim, "extra tools");

        // UD.7z's tree holds the menu and the IVLT content that ends up in the stick's boot area.
        Stage("ud", {{"Fbinst.menu", "menu"},
                     {"IVLT/IVLT/GRUB/MENU.LST", "title PE"},
                     {"IVLT/IVLT/Desk.jpg", "picture"},
                     {"IVLT/IVLT/IMGS/SUPPORT.IMG1", "image"}});
        PackRecorded("ud", "UD.7z");
        // The boot tree carries only the generic stores that need editing.
        Stage("boot", {{"BIOS/NT6/boot/BCD", kGenericBiosStore},
                       {"BIOS/NT5/grldr.mbr", "loader"},
                       {"UEFI/efi/boot/bootx64.efi", "uefi loader"},
                       {"UEFI/efi/microsoft/boot/BCD", kGenericUefiStore},
                       {"UEFI/efi/microsoft/boot/B32", kGenericUefi32Store}});
        // The templates are the ready-made stores; the EFI ones hold the texts the first test
        // expects on the EFI partition.
        Stage("templates", {{"BCD/UD_10PEx64", Regf("[{bootmgr}] ready\n")},
                            {"BCD/UD_8PEx86", Regf("[{bootmgr}] ready\n")},
                            {"BCD/EFI_10PEx64", Regf("[{bootmgr}] ready for 64\n")},
                            {"BCD/EFI_8PEx86", Regf("[{bootmgr}] ready for 32\n")}});
        // Boot.7z is packed from the boot and templates trees merged, so by default ready-made
        // stores exist and bcdedit never runs.
        Stage("boot-templates", {});
        fs::copy(stage.Path("boot"), stage.Path("boot-templates"), fs::copy_options::recursive);
        fs::copy(stage.Path("templates"), stage.Path("boot-templates"), fs::copy_options::recursive);
        PackRecorded("boot-templates", "Boot.7z");
        // Other.7z carries the EFI extras and the icons and readmes for the data partition's
        // folders.
        Stage("other", {{"EFI/tools/shell.efi", "shell"},
                        {"VLT.ico", "icon"},
                        {"Icon.ini", "[.ShellClassInfo]"},
                        {"VLT.txt", "readme"},
                        {"我的工具.ico", "icon 2"},
                        {"我的工具.txt", "readme 2"}});
        PackRecorded("other", "Other.7z");
        // Only the 64-bit image is recorded, so by default only its ISO and its EFI copy are
        // written.
        Record(config->FileDir + "10PE64.wim", "pe 64");

        TStickState state;
        TStickDisk disk = TVirtualStick::Stick(1, kStickMiB * kMiB);
        // The boot area starts out present, as on a stick made before.
        disk.BootArea.Present = true;
        disk.BootArea.PrimarySectors = 2048;
        disk.BootArea.ExtendedSectors = 512 * 2048;
        // The data partition G: starts at 520 MiB, behind the boot area, and runs to where the EFI
        // partition starts: 7680 - 520 - 200 = 6960 MiB.
        TVirtualStick::AddMbr(state, disk, 520 * kMiB, (kStickMiB - 520 - kEfiMiB) * kMiB, 0x0C, "FAT32",
                              "G:");
        // The EFI partition takes the last 200 MiB, from 7480 MiB, without a letter and labelled
        // EFI.
        TStickPartition& efi = TVirtualStick::AddMbr(state, disk, (kStickMiB - kEfiMiB) * kMiB,
                                                     kEfiMiB * kMiB, 0x1C, "FAT32", "");
        efi.Label = "EFI";
        state.Disks.push_back(disk);
        stick.Save(state);
        // info must hold the disk as read from the saved state before any Write.
        Reread();
    }

    // Writing a file without recording it leaves its hash stale, which the archive test uses to
    // provoke a verify error.
    void Record(const std::string& file, const std::string& bytes)
    {
        env.Put(file, bytes);
        config->RecordFileHash(file);
    }
    void PackRecorded(const std::string& staged, const std::string& name)
    {
        // The earlier archive is removed before packing and the hash is recorded after it, so the
        // manifest names the new bytes.
        const std::string archive = config->FileDir + name;
        fs::remove(Host(archive));
        Pack(staged, archive);
        config->RecordFileHash(archive);
    }
    // What the pipeline does before the write: the disk and its partitions read again.
    void Reread()
    {
        io.Sync();
        disks.Refresh();
        partitions.ReadDisk(1);
        // The task points at info, so it is refreshed here with disk 1 as the writer will see it.
        info = *disks.Items(1);
    }
    // Reloads the saved stick state on every call, so it shows what the last write left.
    TStickDisk Disk() { return *stick.Load().Disk(1); }
    std::vector<std::string> AreaFiles()
    {
        std::vector<std::string> names;
        for (const auto& file : Disk().BootArea.Files)
            names.push_back(file.Name);
        // Sorted so comparisons do not depend on the order of the writes.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string VolumeFile(std::uint32_t index, const std::string& path)
    {
        // The host path of a file inside the volume folder of partition index.
        return stick.VolumeFolder(Disk().Partitions[index].Volume) + "/" + path;
    }
    bool OnVolume(std::uint32_t index, const std::string& path)
    {
        // The error_code overload turns a missing folder into false rather than an exception.
        std::error_code error;
        return fs::exists(fs::path(TTempFolder::ToU8(VolumeFile(index, path))), error);
    }
    std::vector<std::string> BcdeditRuns()
    {
        // Only the launcher's command lines naming bcdedit.exe are kept; an empty list means no
        // store was edited.
        std::vector<std::string> runs;
        for (const auto& line : launcher.CommandLines)
            if (line.find("bcdedit.exe") != std::string::npos)
                runs.push_back(line);
        return runs;
    }
    TWorkServices WorkServices()
    {
        TWorkServices services;
        services.Ui = &ui;
        services.Config = config.get();
        services.DiskManager = &disks;
        return services;
    }
    // A missing file gives an empty string, since the stream fails and both iterators are at the
    // end.
    std::string FileText(const std::string& hostFile)
    {
        std::ifstream in(fs::path(TTempFolder::ToU8(hostFile)), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void PutOnVolume(std::uint32_t index, const std::string& path, const std::string& bytes)
    {
        const fs::path file(TTempFolder::ToU8(VolumeFile(index, path)));
        // The parent folders are created first, since the volume folder may not hold them yet.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // Replaces the stick's partition 1.
    void SecondPartition(std::uint64_t mib, std::uint8_t type, const std::string& fileSystem,
                         const std::string& label)
    {
        stick.Update([&](TStickState& state) {
            TStickDisk& disk = *state.Disk(1);
            // Drops the last partition, the EFI one at index 1, and adds the new one at the same
            // offset, 7480 MiB, with the given size.
            disk.Partitions.pop_back();
            TStickPartition& p =
                TVirtualStick::AddMbr(state, disk, (kStickMiB - kEfiMiB) * kMiB,
                                      static_cast<std::int64_t>(mib) * kMiB, type, fileSystem, "");
            p.Label = label;
            return true;
        });
        // A new partition starts empty, whatever volume number it gets.
        stick.ClearVolume(Disk().Partitions[1].Volume);
        // Read again so info and the partition manager see the new partition before the next
        // Write.
        Reread();
    }
    bool Write()
    {
        task.Disk = &info;
        // Each progress report becomes one stage string, formatted as the comment on stages
        // describes.
        task.OnTaskProgress = [this](TTaskThread&, const TProgressInfo& shown) {
            stages.push_back(shown.Text + " " + std::to_string(shown.Position) + " " +
                             std::to_string(shown.Duration) + " " + std::to_string(shown.Target));
        };
        return writer.Write(task);
    }

    TTempFolder stateFolder;
    TVirtualStick stick{stateFolder.Path("stick")};
    TFakeDiskIo io{stick};
    TDrivesWithC drives{io};
    TStandInLauncher launcher{stick.Folder()};
    TProcessRunner runner{launcher, env};
    TFakeSystemInfo system;
    TFailingShell shell;
    TFakeVolumeFiles volumes{stick};
    TPartitionManager partitions{io, drives, runner, system, nullptr};
    TDiskManager disks{io, partitions, drives, system, shell};
    TDiskTools tools{*config, {&runner, &env, &system, nullptr, &io}};
    TOscdimgClass oscdimg{runner, *config, system};
    TBCDEditClass bcd{runner, *config, system, nullptr, nullptr, nullptr, nullptr};
    TSevenZipClass sevenZip{*config, env};
    TCustomDiyClass customDiy{runner, *config, env, sevenZip};
    TVersionMarker marker{env, "2.1.0.7", "web"};
    // The writer's dependencies are named members of one aggregate, each bound to the fixture's
    // own objects declared above it.
    TBootContentWriter writer{{.Config = *config,
                               .Env = env,
                               .Disks = disks,
                               .Partitions = partitions,
                               .SevenZip = sevenZip,
                               .CustomDiy = customDiy,
                               .Oscdimg = oscdimg,
                               .BcdEdit = bcd,
                               .Volumes = volumes,
                               .Marker = marker,
                               .EfiMiB = [] { return kEfiMiB; }}};
    TQueuedUiDispatcher ui;
    // Only the owner of the task, which waits for the disk through it; never started.
    TWorkThread worker{WorkServices()};
    // The task is only a record of the attempt: Write reads its disk and sets its LastError,
    // Failed and TimedOut.
    TTaskThread task{worker, tkMakeBootDisk};
    TDiskInfo info;
    std::vector<std::string> stages; // "text from duration to"
};

TEST_F(BootContent, OnlyThe64BitImageGivesItsIsoAndEfiFilesAndTheTemplatesNeedNoBcdedit)
{
    ASSERT_TRUE(Write()) << task.LastError;
    EXPECT_EQ(task.LastError, "");
    EXPECT_FALSE(task.Failed);

    // The boot area gets UD.7z's IVLT tree, the ISO of the single recorded image, the extra tools,
    // a version file named from the marker's version and channel, and fb.cfg.
    EXPECT_EQ(AreaFiles(), (std::vector<std::string>{"IVLT/10PEx64.iso", "IVLT/Desk.jpg", "IVLT/ExTools.wim",
                                                     "IVLT/GRUB/MENU.LST", "IVLT/IMGS/SUPPORT.IMG1",
                                                     "IVLT/Ver_2.1.0.7_web", "fb.cfg"}));
    // Boot.7z's templates already suit the image, so no store is edited.
    EXPECT_TRUE(BcdeditRuns().empty());

    // EFI partition: the UEFI tree with the ready-made store, the image, the marker, Other.7z's extras.
    EXPECT_TRUE(OnVolume(1, "efi/boot/bootx64.efi"));
    EXPECT_TRUE(OnVolume(1, "boot/10PE64.wim"));
    EXPECT_FALSE(OnVolume(1, "boot/8PE32.wim"));
    EXPECT_TRUE(OnVolume(1, "EFI/IEFI.EFI"));
    EXPECT_TRUE(OnVolume(1, "tools/shell.efi"));
    std::ifstream store(fs::path(TTempFolder::ToU8(VolumeFile(1, "efi/microsoft/boot/BCD"))));
    std::string text((std::istreambuf_iterator<char>(store)), std::istreambuf_iterator<char>());
    // The EFI store is the 64-bit template's text, not the generic store's.
    EXPECT_EQ(text, Regf("[{bootmgr}] ready for 64\n"));

    // Data partition: the tool tree, label, icons and readmes with their attributes.
    EXPECT_EQ(Disk().Partitions[0].Label, kDataLabel);
    for (const char* category : kToolCategories)
        EXPECT_TRUE(OnVolume(0, std::string("VLT/我的工具/") + category)) << category;
    EXPECT_TRUE(OnVolume(0, "VLT/说明.txt"));
    EXPECT_TRUE(OnVolume(0, "VLT/我的工具/说明.txt"));
    EXPECT_TRUE(OnVolume(0, "VLT/Soft"));
    // Icon and Desktop.ini files get hidden, system and read-only; the two folders get system and
    // read-only without hidden.
    const std::uint32_t hiddenSystemReadOnly = kAttrHidden | kAttrSystem | kAttrReadOnly;
    EXPECT_EQ(volumes.Attribute("G:\\VLT\\Icon.ico"), hiddenSystemReadOnly);
    EXPECT_EQ(volumes.Attribute("G:\\VLT\\Desktop.ini"), hiddenSystemReadOnly);
    EXPECT_EQ(volumes.Attribute("G:\\VLT\\我的工具\\Desktop.ini"), hiddenSystemReadOnly);
    EXPECT_EQ(volumes.Attribute("G:\\VLT"), kAttrSystem | kAttrReadOnly);
    EXPECT_EQ(volumes.Attribute("G:\\VLT\\我的工具"), kAttrSystem | kAttrReadOnly);

    // The temporary folders are gone, the stages were the write's own.
    EXPECT_FALSE(fs::exists(Host(config->OtherDir)));
    // The UD write reports 30 to 70 with 180000 and the EFI write 70 to 100 with 90000; nothing
    // else reports progress.
    EXPECT_EQ(stages, (std::vector<std::string>{"正在写入UD区，请稍候... 30 180000 70",
                                                "正在写入EFI区，请稍候... 70 90000 100"}));
}

TEST_F(BootContent, EachFailedEfiCopyNamesItsFileAndMarksTheAttemptFailed)
{
    // Each case fails one copy into the EFI partition by its source name; written tells whether
    // Write still returns true.
    const struct {
        const char* label;
        const char* needle;
        std::uint32_t error;
        bool written; // the UD and EFI writes went through, the finishing failed
        const char* message;
    } cases[] = {
        {"UEFI files", "UEFI\\*", 5, false, kUefiFilesFailed},
        {"the 64-bit image, timed out", "10PE64.wim", 258, false, kPe64Failed},
        {"the marker", "IEFI.EFI", 5, false, kEfiMarkerFailed},
        {"Other.7z's EFI files", "Other\\EFI\\*", 258, true, kEfiFilesFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        shell.Needle = c.needle;
        shell.Error = c.error;
        task.LastError.clear();
        task.Failed = task.TimedOut = false;
        // The first three copies belong to the EFI write, so Write fails; the copy of Other.7z's
        // EFI files comes in the finishing, after which Write still succeeds.
        EXPECT_EQ(Write(), c.written);
        EXPECT_EQ(task.LastError, c.message);
        EXPECT_TRUE(task.Failed);
        // The tests expect error 258 to mark the attempt timed out and error 5 not to.
        EXPECT_EQ(task.TimedOut, c.error == 258);
        // Clears what the failed attempt extracted, so the next case starts from empty temporary
        // folders.
        config->ClearTempDir();
    }
}

TEST_F(BootContent, AnIsoThatCannotBeMadeEndsTheAttemptWithoutMarkingItFailed)
{
    // The oscdimg fault makes the ISO step fail.
    stick.Update([](TStickState& state) {
        state.Faults["oscdimg.fail"] = 1;
        return true;
    });
    EXPECT_FALSE(Write());
    // The message starts with the ISO's name and a fixed text, followed by the tool's own output.
    EXPECT_EQ(task.LastError.rfind("10PEx64.iso 创建失败。\r\n\r\n", 0), 0u) << task.LastError;
    EXPECT_GT(task.LastError.size(), std::string("10PEx64.iso 创建失败。\r\n\r\n").size())
        << "oscdimg's words";
    EXPECT_FALSE(task.Failed);
    // The failed ISO ends the attempt before the EFI write, so the image never reaches the EFI
    // partition.
    EXPECT_FALSE(OnVolume(1, "boot/10PE64.wim")) << "the EFI write did not run";
}

TEST_F(BootContent, APresentArchiveThatCannotBeExtractedFailsTheAttemptWithAMessage)
{
    for (const char* archive : {"UD.7z", "Boot.7z", "Other.7z"}) {
        SCOPED_TRACE(archive);
        const std::string file = config->FileDir + archive;
        std::string good;
        env.ReadFile(file, good);
        // Cut short, once what the manifest names and once damaged after the check.
        for (const bool recorded : {true, false}) {
            if (recorded)
                Record(file, good.substr(0, good.size() / 2));
            else
                env.Put(file, good + "x");
            task.LastError.clear();
            // Other.7z belongs to the finishing, after which the attempt goes on.
            EXPECT_EQ(Write(), std::string(archive) == "Other.7z");
            EXPECT_EQ(task.LastError.rfind(std::string(archive) + " 解压失败。\r\n\r\n", 0), 0u)
                << task.LastError;
            // Only the unrecorded damage adds the verify error's words to the message.
            EXPECT_EQ(task.LastError.find("File verify error") != std::string::npos, !recorded)
                << task.LastError;
        }
        // The good archive and its hash are restored before the next archive is tried.
        Record(file, good);
    }
}

TEST_F(BootContent, MissingArchivesLeaveTheirStepsOutSilently)
{
    // With no archive at all, the boot area still gets the extra tools and the marker.
    for (const char* archive : {"UD.7z", "Boot.7z", "Other.7z"})
        fs::remove(Host(config->FileDir + archive));
    EXPECT_TRUE(Write()) << task.LastError;
    EXPECT_EQ(task.LastError, "");
    EXPECT_EQ(AreaFiles(), (std::vector<std::string>{"IVLT/ExTools.wim", "IVLT/Ver_2.1.0.7_web"}));
    // The data partition's VLT tree comes from the archives, so none is made without them.
    EXPECT_FALSE(OnVolume(0, "VLT"));
}

TEST_F(BootContent, APartitionOneThatIsNoEfiPartitionGetsNothingAndTheMakeSucceeds)
{
    const struct {
        const char* label;
        std::uint64_t mib;
        std::uint8_t type;
        const char* fileSystem;
        const char* volumeLabel;
        bool efiExtras; // Other.7z's EFI files still go in
    } cases[] = {
        {"EFI partition below 98 %", 195, 0x1C, "FAT32", "EFI", true},
        {"a user's own NTFS partition", 200, 0x07, "NTFS", "DATA", false},
        {"a user's FAT32 partition with another label", 200, 0x0C, "FAT32", "PHOTOS", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The user's file is put on the new partition each time, and it must survive the write.
        SecondPartition(c.mib, c.type, c.fileSystem, c.volumeLabel);
        PutOnVolume(1, "mine.txt", "the user's");
        task.LastError.clear();
        EXPECT_TRUE(Write()) << task.LastError;
        EXPECT_EQ(task.LastError, "");
        EXPECT_FALSE(task.Failed);
        EXPECT_FALSE(OnVolume(1, "boot/10PE64.wim"));
        EXPECT_FALSE(OnVolume(1, "EFI/IEFI.EFI"));
        EXPECT_EQ(OnVolume(1, "tools/shell.efi"), c.efiExtras);
        EXPECT_EQ(FileText(VolumeFile(1, "mine.txt")), "the user's");
        // Whatever partition 1 is, the data partition still gets its tool tree.
        EXPECT_TRUE(OnVolume(0, "VLT/我的工具/U盘工具")) << "the data partition is finished";
    }

    // No partition 1 at all: the finishing has nowhere to copy and does not fail.
    stick.Update([](TStickState& state) {
        // Removes the EFI partition, leaving the data partition alone on the stick.
        state.Disk(1)->Partitions.pop_back();
        return true;
    });
    Reread();
    task.LastError.clear();
    EXPECT_TRUE(Write());
    EXPECT_EQ(task.LastError, "");
    EXPECT_FALSE(task.Failed);
}

TEST_F(BootContent, OldToolFoldersAreMergedIntoTheNewLayout)
{
    // The root's tool folder overrides the copy inside VLT: a.txt ends up as new a, not old a.
    PutOnVolume(0, "我的工具/a.txt", "new a");
    PutOnVolume(0, "我的工具/办公软件/b.txt", "b");
    // The GHO folder's image moves to VLT's root, and VLT's older category folder moves under the
    // tool folder.
    PutOnVolume(0, "GHO/win.gho", "image");
    PutOnVolume(0, "VLT/我的工具/a.txt", "old a");
    PutOnVolume(0, "VLT/网络工具/c.txt", "c");
    // The old IVLT, EFI, disk label and loader files are removed from the data partition; the
    // user's own mine.doc stays.
    PutOnVolume(0, "IVLT/old.iso", "old");
    PutOnVolume(0, "EFI/boot/old.efi", "old");
    PutOnVolume(0, ".disk_label", "label");
    PutOnVolume(0, "bootmgr.efi", "loader");
    PutOnVolume(0, "mine.doc", "the user's");
    ASSERT_TRUE(Write()) << task.LastError;

    EXPECT_EQ(FileText(VolumeFile(0, "VLT/我的工具/a.txt")), "new a");
    EXPECT_EQ(FileText(VolumeFile(0, "VLT/我的工具/办公软件/b.txt")), "b");
    EXPECT_EQ(FileText(VolumeFile(0, "VLT/win.gho")), "image");
    EXPECT_EQ(FileText(VolumeFile(0, "VLT/我的工具/网络工具/c.txt")), "c");
    EXPECT_EQ(FileText(VolumeFile(0, "mine.doc")), "the user's");
    for (const char* gone : {"我的工具", "GHO", "VLT/网络工具", "IVLT", "EFI", ".disk_label", "bootmgr.efi"})
        EXPECT_FALSE(OnVolume(0, gone)) << gone;
}

TEST_F(BootContent, WithoutReadyMadeStoresTheGenericOnesAreEdited)
{
    // Repacked from the boot tree alone, Boot.7z has no ready-made stores, so the generic ones
    // must be edited.
    PackRecorded("boot", "Boot.7z");
    // Recording the 32-bit and 2003 images adds their ISOs, and the 32-bit image also goes to the
    // EFI partition.
    Record(config->FileDir + "8PE32.wim", "pe 32");
    Record(config->FileDir + "03PE.wim", "pe 2003");
    ASSERT_TRUE(Write()) << task.LastError;
    const std::vector<std::string> area = AreaFiles();
    for (const char* iso : {"IVLT/10PEx64.iso", "IVLT/8PEx86.iso", "IVLT/03PE.iso"})
        EXPECT_NE(std::find(area.begin(), area.end(), iso), area.end()) << iso;
    EXPECT_TRUE(OnVolume(1, "boot/8PE32.wim"));
    const std::string b32 = FileText(VolumeFile(1, "efi/microsoft/boot/B32"));
    // The 32-bit store gets two numbered entries for the image, the second with a fixed
    // resolution, and keeps neither the template's loader nor its locale.
    EXPECT_NE(b32.find(" [1] Veltra Windows 8 PE x86"), std::string::npos) << b32;
    EXPECT_NE(b32.find(" [2] Veltra Windows 8 PE x86 (1024x768)"), std::string::npos) << b32;
    EXPECT_EQ(b32.find("{b1ba189b-4283-4807-b257-e1a3ade3d243}"), std::string::npos);
    EXPECT_EQ(b32.find("locale"), std::string::npos) << "the 32-bit entries carry no locale";

    const std::string uefi = FileText(VolumeFile(1, "efi/microsoft/boot/BCD"));
    EXPECT_NE(uefi.find(" [1] Veltra Windows 10 PE x64"), std::string::npos) << uefi;
    EXPECT_NE(uefi.find(" [2] Veltra Windows 10 PE x64 (1024x768)"), std::string::npos) << uefi;
    // In the 64-bit store both template loaders are replaced by entries whose ramdisk points at
    // 10PE64.wim on the boot device.
    EXPECT_EQ(uefi.find("{E2F00EF7-AF5F-48D4-99A2-7B1C6F57E63D}"), std::string::npos)
        << "the template is gone";
    EXPECT_EQ(uefi.find("{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}"), std::string::npos);
    EXPECT_NE(uefi.find("ramdisk=[boot]\\boot\\10PE64.wim,{AE5534E0-A924-466C-36B8-758539A3EE3A}"),
              std::string::npos);
    // Editing the stores runs bcdedit.
    EXPECT_FALSE(BcdeditRuns().empty());
}

TEST_F(BootContent, TheUsersMenuAndPictureGoInAndDeselectedImagesStayOut)
{
    // The working copies match UD.7z, so the personalisation is kept.
    Stage("res", {{"Config.ini", "[WinPE]\r\nimg=SUPPORT.IMG1\r\n[Tools]\r\nimg=SUPPORT.IMG3\r\n"}});
    // Res.7z is packed with the configured password; its Config.ini ties the WinPE item to
    // SUPPORT.IMG1 and the Tools item to SUPPORT.IMG3.
    Pack("res", "C:\\Stage\\Res.7z", config->Services.ResArchivePassword);
    Stage("ud", {{"MYSET", "[Veltra]\r\nWinPE=1\r\nTools=1\r\n"},
                 {"Back.jpg", "back"},
                 {"IVLT/IVLT/GRUB/MESSAGE", "message"},
                 {"IVLT/IVLT/IMGS/SUPPORT.IMG3", "3"}});
    fs::copy_file(Host("C:\\Stage\\Res.7z"), stage.Path("ud/Res.7z"));
    PackRecorded("ud", "UD.7z");
    Record(customDiy.ExePath, "the tool");
    // Prepare makes the working copies in CustomDir that the lines below then change.
    ASSERT_TRUE(customDiy.Prepare()) << customDiy.LastError;
    // The user's MYSET turns WinPE off and keeps Tools, so IMG1 is left out and IMG3 goes in.
    env.Put(config->CustomDir + "MYSET", "[Veltra]\r\nWinPE=0\r\nTools=1\r\n");
    // The user's picture and menu replace UD.7z's; MESSAGE has no copy of the user's, so UD.7z's
    // stays.
    env.Put(config->CustomDir + "Desk.jpg", "the user's own picture");
    env.Put(config->CustomDir + "MENU.LST", "title mine");

    ASSERT_TRUE(Write()) << task.LastError;
    std::map<std::string, std::uint64_t> sizes;
    for (const auto& file : Disk().BootArea.Files)
        sizes[file.Name] = file.Bytes;
    // Files are compared by size in the boot area, since only names and byte counts are kept
    // there.
    EXPECT_EQ(sizes["IVLT/Desk.jpg"], std::string("the user's own picture").size());
    EXPECT_EQ(sizes["IVLT/GRUB/MENU.LST"], std::string("title mine").size());
    EXPECT_EQ(sizes["IVLT/GRUB/MESSAGE"], std::string("message").size()) << "no MESSAGE of the user's";
    EXPECT_EQ(sizes.count("IVLT/IMGS/SUPPORT.IMG1"), 0u) << "its item is deselected";
    EXPECT_EQ(sizes.count("IVLT/IMGS/SUPPORT.IMG3"), 1u);
}

TEST(StickEfiPartition, OnlyAFatPartitionOfAnEfiTypeWithItsLabelOrMarker)
{
    // Each case gives a file system, an MBR type, a label and whether the marker was found; efi is
    // the expected answer.
    const struct {
        const char* label;
        const char* fileSystem;
        std::uint8_t type;
        const char* volumeLabel;
        bool marker;
        bool efi;
    } cases[] = {
        {"hidden FAT32 labelled EFI", "FAT32", 0x1C, "EFI", false, true},
        {"label in lower case", "FAT32", 0x0C, "efi", false, true},
        {"FAT16 of type EF", "FAT", 0xEF, "EFI", false, true},
        {"FAT32 LBA types", "FAT32", 0x0B, "", true, true},
        {"hidden FAT32 CHS with the marker", "FAT32", 0x1B, "NO NAME", true, true},
        {"another label, no marker", "FAT32", 0x0C, "PHOTOS", false, false},
        {"NTFS labelled EFI", "NTFS", 0x07, "EFI", true, false},
        {"FAT32 of a Linux type", "FAT32", 0x83, "EFI", true, false},
        {"exFAT", "exFAT", 0x07, "EFI", true, false},
        {"volume not read", "", 0x1C, "", false, false},
        {"volume not read, the marker found", "", 0x1C, "", true, true},
    };
    for (const auto& c : cases) {
        TPartitionInfo partition;
        partition.FileSystem = c.fileSystem;
        partition.LayoutEntry.MbrType = c.type;
        partition.VolumeLabel = c.volumeLabel;
        // A FAT volume of an accepted type passes with the label EFI in any case or with the
        // marker; NTFS, exFAT or an unaccepted type fails even with both, and an unread volume
        // passes only with the marker.
        EXPECT_EQ(IsStickEfiPartition(partition, c.marker), c.efi) << c.label;
    }
    // On GPT the partition type decides: the EFI system type passes, and another type fails
    // despite a FAT32 file system and the label EFI.
    TPartitionInfo gpt;
    gpt.FileSystem = "FAT32";
    gpt.VolumeLabel = "EFI";
    gpt.LayoutEntry.Style = kStyleGpt;
    gpt.LayoutEntry.GptType = GptTypes::EfiSystem;
    EXPECT_TRUE(IsStickEfiPartition(gpt, false));
    gpt.LayoutEntry.GptType = "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}";
    EXPECT_FALSE(IsStickEfiPartition(gpt, false));
}

} // namespace
