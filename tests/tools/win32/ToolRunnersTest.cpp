// The partitioning adapters run the stand-in executables through the real
// process runners: quoting (a program folder with a blank), output capture,
// exit codes, the command interpreter and time-outs.
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "platform/ArchiveExtractor.h"
#include "platform/ThreadError.h"
#include "platform/win32/WinAppEnvironment.h"
#include "platform/win32/WinProcessLauncher.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"
#include "support/FakeDiskIo.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"
#include "support/win32/ExeFolder.h"
#include "tools/BCDEditClass.h"
#include "tools/DiskTools.h"
#include "tools/GrubInstClass.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// "Extracts" the PartAssist stand-in to where its archive would put it; no
// 7z archive is opened here.
class TStandInArchive : public IArchiveExtractor {
public:
    // Holds a reference to env, so the environment must outlive this extractor; in the fixture it
    // is declared before the archive.
    explicit TStandInArchive(IAppEnvironment& env) : env_(env) {}
    bool ExtractAll(const std::string&, const std::string& folder, const std::string&,
                    std::string& errorText) override
    {
        // The archive path and the third argument are ignored. The error text is always left
        // empty, so a failure here reports nothing but false.
        errorText.clear();
        // The folder is joined without a separator, so the caller must pass it ending in a
        // backslash. Creating PACMDforUSB comes first because CopyFileOver needs the target folder
        // to exist. The && stops at the first step that fails.
        return env_.ForceFolder(folder + "PACMDforUSB") &&
               env_.CopyFileOver(ExeDir() + "\\standins\\PartAssist.exe",
                                 folder + "PACMDforUSB\\PartAssist.exe");
    }

private:
    IAppEnvironment& env_;
};

// The system as it is, but the program lives in the test's folder.
class TTestEnvironment : public TWinAppEnvironment {
public:
    // Returns the path the fixture sets before TAppConfig is built, so the configuration sees the
    // program inside the temporary folder.
    std::string ExePath() override { return Exe; }
    std::vector<std::string> Parameters() override { return {}; }
    std::string Exe;
};

// One MiB, 1048576 bytes; all sizes the tests compare are converted with it.
constexpr std::uint64_t kMiB = 1 << 20;
// The stick is 7680 MiB. The partition checks below count back from this end.
constexpr std::uint64_t kStickMiB = 7680;

class ToolRunners : public testing::Test {
protected:
    ToolRunners()
    {
        // The order matters: Exe must be set and the Data\Bin folder created before TAppConfig is
        // constructed. The blank in "prog dir" puts a space into every tool path the runners
        // quote.
        env.Exe = temp.Path("prog dir\\Veltra.exe");
        env.ForceFolder(temp.Path("prog dir\\Data\\Bin"));
        config = std::make_unique<TAppConfig>(env);
        for (const char* name : {"fbinst.exe", "GDisk32.exe", "BOOTICEx86.exe"}) {
            EXPECT_TRUE(env.CopyFileOver(ExeDir() + "\\standins\\" + name, config->BinDir + name)) << name;
            config->RecordFileHash(config->BinDir + name);
        }
        // The 7z file only has to exist and be hashed; TStandInArchive never opens it.
        EXPECT_TRUE(env.WriteFile(config->BinDir + "PACmd.7z", "the archive"));
        config->RecordFileHash(config->BinDir + "PACmd.7z");
        TStickState state;
        TStickDisk disk = TVirtualStick::Stick(1, kStickMiB * kMiB);
        // Worked numbers: the partition starts at 1 MiB and is 7679 MiB long, so it ends at 7680
        // MiB and fills the whole stick.
        TVirtualStick::AddMbr(state, disk, kMiB, (kStickMiB - 1) * kMiB, 0x07, "NTFS", "G:");
        state.Disks.push_back(disk);
        stick.Save(state);
        SetEnvironmentVariableW(L"VELTRA_STICK_STATE", Widen(stick.Folder()).c_str());
        // The services are pointers to members. These are built, in declaration order, before this
        // constructor body runs: temp before stick, env and launcher before runner, stick before
        // io.
        tools = std::make_unique<TDiskTools>(*config, TToolServices{&runner, &env, &system, &archive, &io});
        // Replaces Fbinst's sleep with one that returns false at once, without waiting.
        tools->Fbinst.Sleep = [](std::uint32_t) { return false; };
    }
    ~ToolRunners() override { SetEnvironmentVariableW(L"VELTRA_STICK_STATE", nullptr); }

    TStickDisk Disk() { return *stick.Load().Disk(1); }
    void Fault(const std::string& name, int runs)
    {
        // Stores runs under name in the saved state. The callback returns true; every test here
        // passes 1.
        stick.Update([&](TStickState& state) {
            state.Faults[name] = runs;
            return true;
        });
    }
    // Integer division truncates to whole MiB; a negative byte count would wrap to a huge value.
    static std::uint64_t MiBOf(std::int64_t bytes) { return static_cast<std::uint64_t>(bytes) / kMiB; }

    TTempFolder temp;
    TTestEnvironment env;
    std::unique_ptr<TAppConfig> config;
    TVirtualStick stick{temp.Path("stick")};
    TWinProcessLauncher launcher;
    TProcessRunner runner{launcher, env.Files()};
    TWinSystemInfo system;
    TStandInArchive archive{env};
    TFakeDiskIo io{stick};
    std::unique_ptr<TDiskTools> tools;
};

TEST_F(ToolRunners, CapturedToolsAreJudgedByWhatTheyPrint)
{
    ASSERT_TRUE(tools->Fbinst.Format(1, false, true, false, 512)) << tools->Fbinst.LastError;
    std::uint64_t bytes = 0;
    ASSERT_TRUE(tools->Fbinst.AreaSize(1, bytes)) << tools->Fbinst.LastError;
    // Format was asked for 512, yet the area is reported as 520 MiB, that is 520 << 20 bytes.
    EXPECT_EQ(bytes, 520ull << 20);
    const std::string wim = temp.Write("PE.wim", std::string(300000, 'w'));
    EXPECT_TRUE(tools->Fbinst.AddFile(1, wim, true, "IVLT\\PE.wim")) << tools->Fbinst.LastError;
    ASSERT_EQ(Disk().BootArea.Files.size(), 1u);
    EXPECT_EQ(Disk().BootArea.Files[0].Name, "IVLT/PE.wim");
    EXPECT_TRUE(Disk().BootArea.Files[0].Extended);

    // The lock fault makes Fbinst print a lock error. The adapter judges by that text: it sets
    // DiskLocked and keeps the printed line, CR LF included, as LastError.
    Fault("fbinst.lock", 1);
    EXPECT_FALSE(tools->Fbinst.Format(1, false, true, false, 512));
    EXPECT_TRUE(tools->Fbinst.DiskLocked);
    EXPECT_EQ(tools->Fbinst.LastError, "Fbinst: error: can't lock disk\r\n");

    ASSERT_TRUE(tools->GDisk.WipeDisk(1)) << tools->GDisk.LastError;
    // Worked numbers: 7000 MiB for NTFS plus 200 MiB for EFI leaves at most 480 MiB of the 7680.
    // The 1000 MiB FAT32 request at the next step must therefore fail with GDisk's own message.
    ASSERT_TRUE(tools->GDisk.CreatePrimary(1, 7000, fstNTFS)) << tools->GDisk.LastError;
    ASSERT_TRUE(tools->GDisk.CreateEfi(1, 200)) << tools->GDisk.LastError;
    EXPECT_FALSE(tools->GDisk.CreatePrimary(1, 1000, fstFAT32));
    EXPECT_EQ(tools->GDisk.LastError, "Partition create error: Error: not enough free space");
    ASSERT_EQ(Disk().Partitions.size(), 2u);
    // The EFI partition is the second entry and starts at 7680 − 200 = 7480 MiB, at the very end
    // of the stick.
    EXPECT_EQ(MiBOf(Disk().Partitions[1].Offset), kStickMiB - 200);

    // A delete is judged by the partition table read afterwards.
    ASSERT_TRUE(tools->GDisk.DeletePartition(1, 1)) << tools->GDisk.LastError;
    ASSERT_EQ(Disk().Partitions.size(), 1u);
    // After this fault the delete fails, and the table read afterwards still holds its one
    // partition.
    Fault("gdisk.fail", 1);
    EXPECT_FALSE(tools->GDisk.DeletePartition(1, 0));
    EXPECT_EQ(tools->GDisk.LastError, "Partition delete error");
    EXPECT_EQ(Disk().Partitions.size(), 1u);
}

TEST_F(ToolRunners, ExitCodesDecideBootice)
{
    // Success with partition 0 shows that the runner and its quoting reach BOOTICE before the
    // failure cases below.
    ASSERT_TRUE(tools->Bootice.SetFirstPartition(1, 0)) << tools->Bootice.LastError;
    // Exit code 4 leaves no system error behind: the bare prefix.
    EXPECT_FALSE(tools->Bootice.AssignLetter(1, 9));
    EXPECT_EQ(tools->Bootice.LastError, "Partition assign letter error");
    // A forced failure leaves only the fixed prefix as LastError, like exit code 4 above.
    Fault("bootice.fail", 1);
    EXPECT_FALSE(tools->Bootice.SetFirstPartition(1, 0));
    EXPECT_EQ(tools->Bootice.LastError, "Set first partition error");
}

TEST_F(ToolRunners, PartAssistRunsThroughTheShellAndLogs)
{
    // Initialising the disk leaves no partitions; the Fbinst format below then lays out the NTFS
    // partition again.
    ASSERT_TRUE(tools->PartAssist.InitDisk(1)) << tools->PartAssist.LastError;
    EXPECT_TRUE(Disk().Partitions.empty());

    ASSERT_TRUE(tools->Fbinst.Format(1, false, true, false, 0)) << tools->Fbinst.LastError;
    // Shrinking partition 0 by 200 MiB on its right frees 200 MiB at the end. CreateEfi then fills
    // exactly that: its length is 200 and it ends at 7680 MiB.
    ASSERT_TRUE(tools->PartAssist.Resize(1, 0, rsRight, -200)) << tools->PartAssist.LastError;
    ASSERT_TRUE(tools->PartAssist.CreateEfi(1)) << tools->PartAssist.LastError;
    const TStickDisk disk = Disk();
    ASSERT_EQ(disk.Partitions.size(), 2u);
    EXPECT_EQ(MiBOf(disk.Partitions[1].Length), 200u);
    EXPECT_EQ(MiBOf(disk.Partitions[1].Offset + disk.Partitions[1].Length), kStickMiB);
    EXPECT_TRUE(disk.Partitions[1].Letter.empty());
    // ListCheck succeeds for the EFI partition, index 1, and fails for index 0.
    EXPECT_TRUE(tools->PartAssist.ListCheck(1, 1));
    EXPECT_FALSE(tools->PartAssist.ListCheck(1, 0));

    const std::string boot = temp.Write("bootx64.efi", "loader");
    // The copy is checked by the file appearing in the folder that stands for the EFI partition's
    // volume.
    ASSERT_TRUE(tools->PartAssist.CopyToPartition(1, 1, 30000, "\\EFI\\BOOT\\bootx64.efi", boot));
    EXPECT_TRUE(std::filesystem::exists(
        std::filesystem::path(TTempFolder::ToU8(stick.VolumeFolder(disk.Partitions[1].Volume))) / "EFI" /
        "BOOT" / "bootx64.efi"));
}

// On XP every copy to the EFI partition goes through PartAssist, from a
// temporary folder under "Documents and Settings"; labels are Chinese.
TEST_F(ToolRunners, PartAssistGetsBlanksAndChineseNamesAsOneArgumentEach)
{
    ASSERT_TRUE(tools->PartAssist.InitDisk(1)) << tools->PartAssist.LastError;
    ASSERT_TRUE(tools->Fbinst.Format(1, false, true, false, 0)) << tools->Fbinst.LastError;
    ASSERT_TRUE(tools->PartAssist.Resize(1, 0, rsRight, -200)) << tools->PartAssist.LastError;
    ASSERT_TRUE(tools->PartAssist.CreateEfi(1)) << tools->PartAssist.LastError;
    const TStickDisk disk = Disk();
    ASSERT_EQ(disk.Partitions.size(), 2u);

    // Blanks and Chinese names in every part of the path. Each must reach PartAssist as a single
    // argument, with no split at the spaces.
    const std::string folder = "Documents and Settings/张三/Local Settings/Temp/启动 文件";
    std::filesystem::create_directories(std::filesystem::path(TTempFolder::ToU8(temp.Path(folder))));
    temp.Write(folder + "/引导 程序.efi", "loader");
    // A target ending in a backslash receives the source folder itself, so the file lands under
    // EFI/启动 项/启动 文件.
    ASSERT_TRUE(tools->PartAssist.CopyToPartition(1, 1, 30000, "\\EFI\\启动 项\\", temp.Path(folder)))
        << tools->PartAssist.LastError;
    EXPECT_TRUE(std::filesystem::exists(
        std::filesystem::path(TTempFolder::ToU8(stick.VolumeFolder(disk.Partitions[1].Volume))) /
        std::filesystem::path(TTempFolder::ToU8("EFI/启动 项/启动 文件/引导 程序.efi"))));

    ASSERT_TRUE(tools->PartAssist.FormatVolume(disk.Partitions[0].Letter, fstNTFS, "Veltra U盘 数据"))
        << tools->PartAssist.LastError;
    EXPECT_EQ(Disk().Partitions[0].FileSystem, "NTFS");
    // The label given with blanks comes back without them: "Veltra U盘 数据" becomes "VeltraU盘数据".
    EXPECT_EQ(Disk().Partitions[0].Label, "VeltraU盘数据");
}

TEST_F(ToolRunners, HungCopyIsEndedWith258)
{
    ASSERT_TRUE(tools->PartAssist.InitDisk(1)) << tools->PartAssist.LastError;
    Fault("partassist.hang", 1);
    // The thread error is cleared first, so the 258 checked next can only come from this hung
    // call.
    SetThreadLastError(0);
    // The third argument is 1000; the hang fault makes the copy outlast it, and the runner ends
    // it.
    EXPECT_FALSE(tools->PartAssist.CopyToPartition(1, 0, 1000, "", temp.Path()));
    EXPECT_EQ(ThreadLastError(), 258u);
    EXPECT_EQ(tools->PartAssist.LastError, "File copy error");
    // The interpreter is ended; the tool it started finishes its nap on its own.
    Sleep(5000);
}

} // namespace

TEST_F(ToolRunners, BcdeditStoreAndDescriptionQuotedThroughTheRealRunner)
{
    ASSERT_TRUE(env.CopyFileOver(ExeDir() + "\\standins\\bcdedit.exe", config->BinDir + "bcdedit.exe"));
    config->RecordFileHash(config->BinDir + "bcdedit.exe");
    TBCDEditClass bcd(runner, *config, system, nullptr, nullptr, nullptr, nullptr);
    if (bcd.SystemCopy)
        GTEST_SKIP() << "this system has a bcdedit of its own";
    const std::string store = temp.Path("启动 存储\\BCD 文件");
    ASSERT_TRUE(env.ForceFolder(temp.Path("启动 存储")));
    ASSERT_TRUE(env.WriteFile(store,
                              "regf\n[{bootmgr}] Windows Boot Manager\ndevice=partition=C:\n"
                              "[{current}] Windows Boot Loader\npath=\\Windows\\system32\\winload.exe\n"));

    std::string id;
    ASSERT_TRUE(bcd.CopyEntry(store, "{current}", id, "Veltra 工具箱 PE")) << bcd.LastError;
    EXPECT_EQ(bcd.FindIdByDescription(store, "Veltra 工具箱 PE"), id);
    ASSERT_TRUE(bcd.SetValue(store, id, "ramdisk=[boot]\\boot\\10 PE64.wim,{ramdiskoptions}", "device"));
    // The value written as "[boot]\boot\10 PE64.wim" is read back without the brackets. The blank
    // in "10 PE64" survives the quoting.
    EXPECT_EQ(bcd.GetDevice(store, id, false), "boot\\boot\\10 PE64.wim");
    EXPECT_EQ(bcd.GetPath(store, id, false), "\\Windows\\system32\\winload.exe");
    EXPECT_EQ(bcd.GetDevice(store, "{bootmgr}", false), "C:");

    EXPECT_FALSE(bcd.DeleteEntry(store, "{missing}"));
    // A missing entry yields the system's own message text as LastError.
    EXPECT_EQ(bcd.LastError, "The system cannot find the file specified.");
}

TEST_F(ToolRunners, GrubinstKeyNameAndSaveFileReachTheToolQuoted)
{
    ASSERT_TRUE(env.CopyFileOver(ExeDir() + "\\standins\\grubinst.exe", config->BinDir + "grubinst.exe"));
    config->RecordFileHash(config->BinDir + "grubinst.exe");
    TGrubInstClass grub(runner, *config, nullptr, &io);
    stick.Update([](TStickState& state) {
        // Gives disk 1 a known head, so the backup and the restore can be checked by its first
        // seven characters.
        state.Disk(1)->Head = "old MBR";
        return true;
    });
    // An existing save file takes the MBR the tool replaces.
    ASSERT_TRUE(env.ForceFolder(temp.Path("保存 目录")));
    const std::string save = temp.Path("保存 目录\\mbr 备份.bin");
    // The save file exists but is empty; after the install it holds the replaced MBR.
    ASSERT_TRUE(env.WriteFile(save, ""));

    ASSERT_TRUE(grub.InstallMbr(1, "C:\\grvlt", save, "F11", 5)) << grub.LastError;
    EXPECT_TRUE(grub.IsMbrInstalled(1));
    // The hot key and time-out passed in reach the written MBR as "time-out=5 hot-key=F11".
    EXPECT_NE(Disk().Head.find("time-out=5 hot-key=F11"), std::string::npos);
    std::string saved;
    ASSERT_TRUE(env.ReadFile(save, saved));
    EXPECT_EQ(saved.substr(0, 7), "old MBR");

    ASSERT_TRUE(grub.RestoreMbr(1, save)) << grub.LastError;
    EXPECT_FALSE(grub.IsMbrInstalled(1));
    EXPECT_EQ(Disk().Head.substr(0, 7), "old MBR");

    Fault("grubinst.fail", 1);
    // With the fault set, the tool's error line, ending in LF, becomes LastError unchanged.
    EXPECT_FALSE(grub.InstallMbr(1, "grvlt", "", "", 5));
    EXPECT_EQ(grub.LastError, "grubinst: Error: cannot write the MBR\n");
}
