// Local mode as the program runs it: the worker's own bcdedit, grubinst,
// oscdimg and 7-Zip adapters over the stand-ins, on a BIOS machine of virtual
// disks whose active partition (no letter) holds the system store.
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "engine/EngineFakes.h"
#include "engine/TaskThread.h"
#include "engine/UiDispatcher.h"
#include "engine/WorkThread.h"
#include "imaging/LocalPEManager.h"
#include "localmode/LocalAdapters.h"
#include "platform/posix/HostPaths.h"
#include "support/FakeAppEnvironment.h"
#include "support/FakeDiskIo.h"
#include "support/FakeRegistry.h"
#include "support/FakeShellFiles.h"
#include "support/FakeSystem.h"
#include "support/FakeVolumeFiles.h"
#include "support/Pack7z.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"
#include "support/standins/StandInLauncher.h"
#include "tools/BCDEditClass.h"
#include "tools/GrubInstClass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

constexpr const char* kLibrary = "/usr/lib/p7zip/7z.so";
constexpr std::int64_t kMiB = 1 << 20;

// C: of the application environment beside the virtual disks' letters.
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

class LocalMachine : public ::testing::Test {
protected:
    LocalMachine()
    {
        AppConfig = &config;
        config.BackupDir = "C:\\Data\\Backup\\";
        env.ForceFolder(config.BinDir);
        std::error_code error;
        fs::create_symlink(kLibrary, HostPath(config.BinDir + "7za.dll"), error);
        config.RecordFileHash(config.BinDir + "7za.dll");
        for (const char* tool : {"bcdedit.exe", "grubinst.exe", "Oscdimg\\oscdimg_amd64.exe",
                                 "Oscdimg\\etfsboot.com", "Oscdimg\\efisys.bin"})
            Record(config.BinDir + tool, std::string("the tool ") + tool);
        Record(config.BinDir + "Oscdimg\\grldr",
               "\x7fGRLDR loader grldr\0\0timeout 0\0\0"s +
                   "\ntimeout 0\ndefault 0\n\ntitle PE 1\ncommand /SRS/F6IMG\n\n"
                   "title PE 2\nmap --mem /boot/PE.iso (0xff)\n");
        Record(config.FileDir + "10PE64.wim", "pe 64");
        Record(config.FileDir + "03PE.wim", "pe 03");
        Record(config.ExToolsWim, "extra tools");
        ready_ = Stage("boot", {{"BIOS/NT6/boot/BCD", "regf\n[{bootmgr}] Windows Boot Manager\n"},
                                {"BCD/UD_10PEx64", "regf\n[{bootmgr}] ready\n"},
                                {"UEFI/boot/Boot.sdi", "sdi"},
                                {"BIOS/NT5/boot/NTD.COM", "ntd"},
                                {"BIOS/NT5/boot/SETUPL03.BIN", "setup"},
                                {"BIOS/NT5/boot/W2K3", "rdpath=\\BOOT\\03PE.wim\r\n"},
                                {"BIOS/NT5/SRS/F6IMG", "drivers"}}) &&
                 PackWith7z(temp.Path("stage/boot"), HostPath(config.FileDir + "Boot.7z"),
                            config.Services.ArchivePassword);
        config.RecordFileHash(config.FileDir + "Boot.7z");

        // Disk 0: the active partition (volume 1, no letter) holds Boot\BCD, W: beside it.
        TStickState state;
        TStickDisk disk = TVirtualStick::FixedDisk(0, 500ull << 30);
        disk.Head = std::string(446, 'm') + std::string(64, '\0') + "\x55\xAA";
        auto& active = TVirtualStick::AddMbr(state, disk, kMiB, 100 * kMiB, 0x07, "NTFS", "");
        active.Active = true;
        active.BootSector = "BOOTMGR is compressed";
        TVirtualStick::AddMbr(state, disk, 101 * kMiB, 100ll << 30, 0x07, "NTFS", "W:");
        state.Disks.push_back(disk);
        stick.Save(state);
        fs::create_directories(stick.VolumeFolder(1) + "/Boot");
        std::ofstream(stick.VolumeFolder(1) + "/Boot/BCD", std::ios::binary)
            << "regf\n[{bootmgr}] Windows Boot Manager\ndevice=partition=\\Device\\HarddiskVolume1\n"
               "default={current}\ntimeout=30\n[{current}] Windows Boot Loader\ndescription=Windows 7\n"
               "device=partition=C:\npath=\\Windows\\system32\\winload.exe\n";
        io.Sync();
        disks.Refresh();
        for (const auto& d : disks.Snapshot())
            partitions.ReadDisk(d.Number);

        services.Ui = &ui;
        services.Config = &config;
        services.Update = &updater;
        services.DiskManager = &disks;
        services.Disks = &refresh;
        services.Tools = {&runner, &env, &system, nullptr, &io, &registry, nullptr, &disks};
        services.LocalPE = &flags;
        TLocalModeParts parts;
        parts.Flags = &flags;
        parts.Volumes = &volumes;
        parts.Version = "2.1.0.7";
        parts.AskYesNo = [](const std::string&) { return false; };
        services.NewLocalMode = LocalModeFactory(parts);
        worker = std::make_unique<TWorkThread>(services);
    }
    ~LocalMachine() override
    {
        worker.reset();
        AppConfig = nullptr;
    }

    void Record(const std::string& file, const std::string& bytes)
    {
        env.Put(file, bytes);
        config.RecordFileHash(file);
    }
    bool Stage(const std::string& name, std::initializer_list<std::pair<std::string, std::string>> files)
    {
        for (const auto& [file, bytes] : files) {
            const fs::path path(TTempFolder::ToU8(temp.Path("stage/" + name + "/" + file)));
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }
        return true;
    }
    // Runs one task through the worker; its message, or "<timeout>".
    std::string Run(const std::function<void()>& queue)
    {
        bool done = false;
        worker->OnLocalInstallDone = [&](TWorkThread&, int) { done = true; };
        worker->OnLocalRemoveDone = [&](TTaskThread&, int) { done = true; };
        queue();
        worker->SetActive(true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done && std::chrono::steady_clock::now() < end)
            ui.WaitAndProcess(5);
        worker->SetActive(false);
        return done ? worker->LastError : "<timeout>";
    }
    std::string SystemStore()
    {
        std::ifstream in(stick.VolumeFolder(1) + "/Boot/BCD", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool OnBootPartition(const std::string& name) { return fs::exists(stick.VolumeFolder(1) + "/" + name); }
    std::string BootFile(const std::string& name)
    {
        std::ifstream in(stick.VolumeFolder(1) + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TTempFolder temp;
    TFakeAppEnvironment env;
    TAppConfig config{env};
    TVirtualStick stick{temp.Path("stick")};
    TFakeDiskIo io{stick};
    TDrivesWithC drives{io};
    TStandInLauncher launcher{stick.Folder()};
    TProcessRunner runner{launcher, env};
    TFakeSystemInfo system;
    TFakeShellFiles shell;
    TFakeRegistry registry;
    TPartitionManager partitions{io, drives, runner, system, nullptr};
    TDiskManager disks{io, partitions, drives, system, shell};
    TFakeVolumeFiles volumes{stick};
    TQueuedUiDispatcher ui;
    TFakeUpdater updater;
    TFakeDisks refresh;
    TLocalPEManagerClass flags{config, [] { return false; }};
    TWorkServices services;
    std::unique_ptr<TWorkThread> worker;
    bool ready_ = false;
};

TLocalInstallRequest Request(std::uint8_t method, const std::string& password)
{
    TLocalInstallRequest request;
    request.Partition = std::make_shared<TPartitionInfo>();
    request.Partition->Letter = "C:";
    request.BootMethod = method;
    request.MenuTitle = "Veltra_WinPE";
    request.MenuPassword = password;
    request.HotKey = "F11";
    request.WaitTime = 5;
    return request;
}

TEST_F(LocalMachine, InstallAndRemoveThroughTheProgramsTools)
{
    ASSERT_TRUE(ready_);
    ASSERT_TRUE(worker->LocalMode());
    const std::string headBefore = stick.Load().Disk(0)->Head;

    // The menu: the ramdisk entries in the system partition's store.
    EXPECT_EQ(Run([&] { worker->QueueLocalInstall(Request(0, "")); }), "");
    EXPECT_TRUE(env.FileExists("C:\\IVLT\\10PE64.wim"));
    EXPECT_TRUE(env.FileExists("C:\\IVLT\\Boot.sdi"));
    const std::string store = SystemStore();
    EXPECT_NE(store.find("ramdisk=[C:]\\IVLT\\10PE64.wim,"s + RamdiskOptionsId), std::string::npos) << store;
    EXPECT_NE(AsciiLowerCase(store).find(AsciiLowerCase(LocalEntryId)), std::string::npos) << store;
    EXPECT_EQ(worker->LocalMode()->BootState(), lbsPresent);
    EXPECT_EQ(Run([&] { worker->QueueLocalRemove(TLocalRemoveRequest{0, true}); }), "");
    EXPECT_FALSE(env.DirectoryExists("C:\\IVLT"));
    // The entries are gone (the stand-in's display order keeps a deleted identifier).
    EXPECT_EQ(AsciiLowerCase(SystemStore()).find(AsciiLowerCase("["s + LocalEntryId + "]")),
              std::string::npos)
        << SystemStore();
    EXPECT_EQ(AsciiLowerCase(SystemStore()).find(AsciiLowerCase(RamdiskOptionsId)), std::string::npos);
    EXPECT_EQ(worker->LocalMode()->BootState(), lbsAbsent);

    // The hot key: the loader in the MBR and on the boot partition, the MBR back after the removal.
    EXPECT_EQ(Run([&] { worker->QueueLocalInstall(Request(1, "")); }), "");
    EXPECT_TRUE(OnBootPartition("grvlt"));
    EXPECT_TRUE(worker->LocalMode()->MbrInstalled());
    EXPECT_TRUE(env.FileExists("C:\\IVLT\\10PEx64.iso"));
    EXPECT_EQ(Run([&] { worker->QueueLocalRemove(TLocalRemoveRequest{0, true}); }), "");
    EXPECT_FALSE(worker->LocalMode()->MbrInstalled());
    EXPECT_FALSE(OnBootPartition("grvlt"));
    EXPECT_EQ(stick.Load().Disk(0)->Head.substr(0, 512), headBefore);
    EXPECT_FALSE(env.DirectoryExists("C:\\IVLT"));
    EXPECT_TRUE(stick.Load().Devices.empty()) << "the boot partition's letter was given back";
}

TEST_F(LocalMachine, MenuWithPasswordThroughTheLoadersOwnMenuEdits)
{
    ASSERT_TRUE(ready_);
    TLocalInstallRequest request = Request(0, "secret");
    request.MakeDefault = true;
    EXPECT_EQ(Run([&] { worker->QueueLocalInstall(request); }), "");
    const std::string loader = BootFile("grvlt");
    EXPECT_NE(loader.find("password --md5 $1$"), std::string::npos) << loader;
    EXPECT_NE(loader.find("/IVLT/10PEx64.iso"), std::string::npos) << loader;
    EXPECT_EQ(loader.find("title PE 1"), std::string::npos) << loader;
    EXPECT_TRUE(env.FileExists("C:\\IVLT\\10PEx64.iso"));
    EXPECT_NE(SystemStore().find("path=\\grvlt"), std::string::npos) << SystemStore();
    EXPECT_EQ(worker->LocalMode()->BootState(), lbsDefault);

    EXPECT_EQ(Run([&] { worker->QueueLocalRemove(TLocalRemoveRequest{4, true}); }), "");
    EXPECT_FALSE(OnBootPartition("grvlt"));
    EXPECT_FALSE(env.DirectoryExists("C:\\IVLT"));
    EXPECT_EQ(worker->LocalMode()->BootState(), lbsAbsent);
    EXPECT_FALSE(flags.IsInstalled());
}

TEST_F(LocalMachine, WindowsXpThroughBootIni)
{
    ASSERT_TRUE(ready_);
    // No store and a boot sector of the old loader: boot.ini decides.
    system.Version = {.Major = 5, .Minor = 1, .ServicePack = 3};
    fs::remove(stick.VolumeFolder(1) + "/Boot/BCD");
    stick.Update([](TStickState& state) {
        state.Disks[0].Partitions[0].BootSector = "NTLDR is missing";
        return true;
    });
    std::ofstream(stick.VolumeFolder(1) + "/boot.ini", std::ios::binary)
        << "[boot loader]\r\ntimeout=30\r\ndefault=multi(0)disk(0)rdisk(0)partition(2)\\WINDOWS\r\n"
           "[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(2)\\WINDOWS=\"XP\"\r\n";
    config.WinPEVer = 1;
    EXPECT_EQ(worker->LocalMode()->BootState(), lbsAbsent);

    EXPECT_EQ(Run([&] { worker->QueueLocalInstall(Request(0, "")); }), "");
    EXPECT_EQ(BootFile("Boot/W2K3"), "rdpath=\\IVLT\\03PE.wim\r\n");
    EXPECT_EQ(BootFile("Boot/NTD.COM"), "ntd");
    EXPECT_TRUE(env.FileExists("C:\\IVLT\\03PE.wim"));
    EXPECT_TRUE(env.FileExists("C:\\IVLT\\SRS\\F6IMG"));
    EXPECT_NE(BootFile("boot.ini").find("C:\\grvlt=Veltra_WinPE"), std::string::npos) << BootFile("boot.ini");
    EXPECT_NE(BootFile("grvlt").find("command /IVLT/SRS/F6IMG /IVLT/SRS"), std::string::npos);
    EXPECT_EQ(worker->LocalMode()->BootState(), lbsPresent);

    EXPECT_EQ(Run([&] { worker->QueueLocalRemove(TLocalRemoveRequest{0, true}); }), "");
    EXPECT_FALSE(OnBootPartition("Boot"));
    EXPECT_FALSE(OnBootPartition("grvlt"));
    EXPECT_FALSE(env.DirectoryExists("C:\\IVLT"));
    EXPECT_EQ(BootFile("boot.ini").find("grvlt"), std::string::npos) << BootFile("boot.ini");
    EXPECT_EQ(worker->LocalMode()->BootState(), lbsAbsent);
}

} // namespace
