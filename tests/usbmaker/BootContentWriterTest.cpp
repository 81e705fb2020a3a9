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

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
constexpr std::int64_t kMiB = 1 << 20;
constexpr std::uint64_t kStickMiB = 7680;
constexpr std::uint64_t kEfiMiB = 200;

// Drive C: of the program beside the stick's letters, so no temporary letter takes it.
class TDrivesWithC : public IDrives {
public:
    explicit TDrivesWithC(IDrives& disks) : disks_(disks) {}
    std::vector<std::string> LogicalDrives() override
    {
        std::vector<std::string> drives{"C:\\"};
        for (const auto& d : disks_.LogicalDrives())
            drives.push_back(d);
        return drives;
    }
    bool DriveReady(const std::string& d) override { return disks_.DriveReady(d); }
    bool IsFixed(const std::string& d) override { return disks_.IsFixed(d); }
    bool FreeSpace(const std::string& d, uint64_t& a, uint64_t& t, uint64_t& f) override
    {
        return disks_.FreeSpace(d, a, t, f);
    }
    bool IsWritable(const std::string& folder) override { return disks_.IsWritable(folder); }
    std::string WindowsDir() override { return "C:\\Windows"; }

private:
    IDrives& disks_;
};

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
const std::string kGenericBiosStore =
    Regf("[{bootmgr}] Windows Boot Manager\ndescription=Windows Boot Manager\n"
         "[{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}] Windows Boot Loader\n"
         "description=PE32\nlocale=en-US\n");

class BootContent : public testing::Test, public TArchiveFixture {
protected:
    BootContent()
    {
        ConnectDiskTools(disks, partitions, tools);
        for (const char* tool :
             {"fbinst.exe", "GDisk32.exe", "BOOTICEx86.exe", "bcdedit.exe", "Oscdimg\\oscdimg_amd64.exe",
              "Oscdimg\\etfsboot.com", "Oscdimg\\efisys.bin", "Oscdimg\\grldr"})
            Record(config->BinDir + tool, std::string("the tool ") + tool);
        Record(config->ExToolsWim, "extra tools");

        Stage("ud", {{"Fbinst.menu", "menu"},
                     {"IVLT/IVLT/GRUB/MENU.LST", "title PE"},
                     {"IVLT/IVLT/Desk.jpg", "picture"},
                     {"IVLT/IVLT/IMGS/SUPPORT.IMG1", "image"}});
        PackRecorded("ud", "UD.7z");
        Stage("boot", {{"BIOS/NT6/boot/BCD", kGenericBiosStore},
                       {"BIOS/NT5/grldr.mbr", "loader"},
                       {"UEFI/efi/boot/bootx64.efi", "uefi loader"},
                       {"UEFI/efi/microsoft/boot/BCD", kGenericUefiStore},
                       {"UEFI/efi/microsoft/boot/B32", kGenericUefiStore}});
        Stage("templates", {{"BCD/UD_10PEx64", Regf("[{bootmgr}] ready\n")},
                            {"BCD/UD_8PEx86", Regf("[{bootmgr}] ready\n")},
                            {"BCD/EFI_10PEx64", Regf("[{bootmgr}] ready for 64\n")},
                            {"BCD/EFI_8PEx86", Regf("[{bootmgr}] ready for 32\n")}});
        Stage("boot-templates", {});
        fs::copy(stage.Path("boot"), stage.Path("boot-templates"), fs::copy_options::recursive);
        fs::copy(stage.Path("templates"), stage.Path("boot-templates"), fs::copy_options::recursive);
        PackRecorded("boot-templates", "Boot.7z");
        Stage("other", {{"EFI/tools/shell.efi", "shell"},
                        {"VLT.ico", "icon"},
                        {"Icon.ini", "[.ShellClassInfo]"},
                        {"VLT.txt", "readme"},
                        {"我的工具.ico", "icon 2"},
                        {"我的工具.txt", "readme 2"}});
        PackRecorded("other", "Other.7z");
        Record(config->FileDir + "10PE64.wim", "pe 64");

        TStickState state;
        TStickDisk disk = TVirtualStick::Stick(1, kStickMiB * kMiB);
        disk.BootArea.Present = true;
        disk.BootArea.PrimarySectors = 2048;
        disk.BootArea.ExtendedSectors = 512 * 2048;
        TVirtualStick::AddMbr(state, disk, 520 * kMiB, (kStickMiB - 520 - kEfiMiB) * kMiB, 0x0C, "FAT32",
                              "G:");
        TStickPartition& efi = TVirtualStick::AddMbr(state, disk, (kStickMiB - kEfiMiB) * kMiB,
                                                     kEfiMiB * kMiB, 0x1C, "FAT32", "");
        efi.Label = "EFI";
        state.Disks.push_back(disk);
        stick.Save(state);
        Reread();
    }

    void Record(const std::string& file, const std::string& bytes)
    {
        env.Put(file, bytes);
        config->RecordFileHash(file);
    }
    void PackRecorded(const std::string& staged, const std::string& name)
    {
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
        info = *disks.Items(1);
    }
    TStickDisk Disk() { return *stick.Load().Disk(1); }
    std::vector<std::string> AreaFiles()
    {
        std::vector<std::string> names;
        for (const auto& file : Disk().BootArea.Files)
            names.push_back(file.Name);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string VolumeFile(std::uint32_t index, const std::string& path)
    {
        return stick.VolumeFolder(Disk().Partitions[index].Volume) + "/" + path;
    }
    bool OnVolume(std::uint32_t index, const std::string& path)
    {
        std::error_code error;
        return fs::exists(fs::path(TTempFolder::ToU8(VolumeFile(index, path))), error);
    }
    std::vector<std::string> BcdeditRuns()
    {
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
    bool Write()
    {
        task.Disk = &info;
        return writer.Write(task);
    }

    TTempFolder stateFolder;
    TVirtualStick stick{stateFolder.Path("stick")};
    TFakeDiskIo io{stick};
    TDrivesWithC drives{io};
    TStandInLauncher launcher{stick.Folder()};
    TProcessRunner runner{launcher, env};
    TFakeSystemInfo system;
    TFakeShellFiles shell;
    TFakeVolumeFiles volumes{stick};
    TPartitionManager partitions{io, drives, runner, system, nullptr};
    TDiskManager disks{io, partitions, drives, system, shell};
    TDiskTools tools{*config, {&runner, &env, &system, nullptr, &io}};
    TOscdimgClass oscdimg{runner, *config, system};
    TBCDEditClass bcd{runner, *config, system, nullptr, nullptr, nullptr, nullptr};
    TSevenZipClass sevenZip{*config, env};
    TCustomDiyClass customDiy{runner, *config, env, sevenZip};
    TVersionMarker marker{env, "2.1.0.7", "web"};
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
    TTaskThread task{worker, tkMakeBootDisk};
    TDiskInfo info;
};

TEST_F(BootContent, OnlyThe64BitImageGivesItsIsoAndEfiFilesAndTheTemplatesNeedNoBcdedit)
{
    ASSERT_TRUE(Write()) << task.LastError;
    EXPECT_EQ(task.LastError, "");
    EXPECT_FALSE(task.Failed);

    EXPECT_EQ(AreaFiles(), (std::vector<std::string>{"IVLT/10PEx64.iso", "IVLT/Desk.jpg", "IVLT/ExTools.wim",
                                                     "IVLT/GRUB/MENU.LST", "IVLT/IMGS/SUPPORT.IMG1",
                                                     "IVLT/Ver_2.1.0.7_web", "fb.cfg"}));
    EXPECT_TRUE(BcdeditRuns().empty());

    // EFI partition: the UEFI tree with the ready-made store, the image, the marker, Other.7z's extras.
    EXPECT_TRUE(OnVolume(1, "efi/boot/bootx64.efi"));
    EXPECT_TRUE(OnVolume(1, "boot/10PE64.wim"));
    EXPECT_FALSE(OnVolume(1, "boot/8PE32.wim"));
    EXPECT_TRUE(OnVolume(1, "EFI/IEFI.EFI"));
    EXPECT_TRUE(OnVolume(1, "tools/shell.efi"));
    std::ifstream store(fs::path(TTempFolder::ToU8(VolumeFile(1, "efi/microsoft/boot/BCD"))));
    std::string text((std::istreambuf_iterator<char>(store)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, Regf("[{bootmgr}] ready for 64\n"));

    // Data partition: the tool tree, label, icons and readmes with their attributes.
    EXPECT_EQ(Disk().Partitions[0].Label, kDataLabel);
    for (const char* category : kToolCategories)
        EXPECT_TRUE(OnVolume(0, std::string("VLT/我的工具/") + category)) << category;
    EXPECT_TRUE(OnVolume(0, "VLT/说明.txt"));
    EXPECT_TRUE(OnVolume(0, "VLT/我的工具/说明.txt"));
    EXPECT_TRUE(OnVolume(0, "VLT/Soft"));
    const std::uint32_t hiddenSystemReadOnly = kAttrHidden | kAttrSystem | kAttrReadOnly;
    EXPECT_EQ(volumes.Attribute("G:\\VLT\\Icon.ico"), hiddenSystemReadOnly);
    EXPECT_EQ(volumes.Attribute("G:\\VLT\\Desktop.ini"), hiddenSystemReadOnly);
    EXPECT_EQ(volumes.Attribute("G:\\VLT\\我的工具\\Desktop.ini"), hiddenSystemReadOnly);
    EXPECT_EQ(volumes.Attribute("G:\\VLT"), kAttrSystem | kAttrReadOnly);
    EXPECT_EQ(volumes.Attribute("G:\\VLT\\我的工具"), kAttrSystem | kAttrReadOnly);

    // The temporary folders are gone, the stages were the write's own.
    EXPECT_FALSE(fs::exists(Host(config->OtherDir)));
    EXPECT_EQ(task.Progress.Text, kStageWriteEfi);
    EXPECT_EQ(task.Progress.Position, 70);
    EXPECT_EQ(task.Progress.Target, 100);
    EXPECT_EQ(task.Progress.Duration, 90000u);
}

} // namespace
