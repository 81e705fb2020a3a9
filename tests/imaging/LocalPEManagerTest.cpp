#include "imaging/LocalPEManager.h"

#include "core/AppConfig.h"
#include "disk/DiskScene.h"
#include "platform/Profile.h"
#include "platform/posix/HostPaths.h"
#include "support/FakeAppEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class LocalPEManager : public testing::Test {
protected:
    // Serials above 2^31, so a signed print would show.
    static constexpr std::uint32_t kSerialC = 0xC0DE0C01u;
    static constexpr std::uint32_t kSerialD = 0xD47A0D02u;

    // Disk 0: C: with Windows and D: with the data root, as the disk layer reads them.
    LocalPEManager()
    {
        TStickState state;
        TStickDisk fixed = TVirtualStick::FixedDisk(0, 500ull << 30);
        TVirtualStick::AddMbr(state, fixed, MiB, 100ll << 30, 0x07, "NTFS", "C:").Serial = kSerialC;
        TVirtualStick::AddMbr(state, fixed, MiB + (100ll << 30), 200ll << 30, 0x07, "NTFS", "D:").Serial =
            kSerialD;
        state.Disks.push_back(fixed);
        scene.Build(state);
        scene.ReadAll();
        env.AddDrive("D:\\", {});
        config.SetDataRoot("D:\\Veltra\\");
    }

    bool HasFile() { return env.FileExists(kFile); }
    std::string TaskKeys()
    {
        std::string text;
        for (const std::string& key : ProfileKeys(kFile, "Task"))
            text += key + "=" + ProfileRead(kFile, "Task", key).value_or("?") + ";";
        return text;
    }

    static constexpr const char* kFile = "D:\\Veltra\\Backup\\System\\Config.ini";
    TDiskScene scene;
    TFakeAppEnvironment env;
    TAppConfig config{env};
    bool winPE = false;
    TDiskTaskVolumes volumes{scene.Disks, scene.Partitions};
    TLocalPEManagerClass manager{config, [this] { return winPE; }, &volumes};
};

TEST_F(LocalPEManager, FlagsReadTheirDefaultsAndAreWrittenOnlyWhenTheyChange)
{
    EXPECT_EQ(manager.TaskFile(), kFile);
    EXPECT_FALSE(manager.IsInstalled());
    EXPECT_EQ(manager.PreviousDefault(), "");
    EXPECT_EQ(manager.BranchIndex(), 0);
    // Unchanged values create no file.
    manager.SetInstalled(false);
    manager.SetPreviousDefault("");
    EXPECT_FALSE(HasFile());

    manager.SetInstalled(true);
    manager.SetPreviousDefault("{a1b2c3d4-0000-4000-8000-000000000001}");
    EXPECT_TRUE(manager.IsInstalled());
    EXPECT_EQ(manager.PreviousDefault(), "{a1b2c3d4-0000-4000-8000-000000000001}");
    EXPECT_EQ(env.Get(kFile), "[Veltra]\r\nInstall=1\r\nDefault={a1b2c3d4-0000-4000-8000-000000000001}\r\n");

    // The PE side wrote the file its own way: the same values leave it byte for byte.
    const std::string own = "[Veltra]\r\nInstall = 1\r\nDefault = C:\\grvlt\r\nBranch = 3\r\n";
    env.Put(kFile, own);
    manager.SetInstalled(true);
    manager.SetPreviousDefault("C:\\grvlt");
    EXPECT_EQ(env.Get(kFile), own);
    EXPECT_EQ(manager.BranchIndex(), 3);
    manager.SetInstalled(false);
    EXPECT_FALSE(manager.IsInstalled());
}

const std::string kSrc = std::to_string(0xC0DE0C01u), kDest = std::to_string(0xD47A0D02u);

TEST_F(LocalPEManager, TasksWriteTheirKeysInOrderWithBothVolumeSerials)
{
    // Windows on C:, the image on D:: a backup goes from C: to D:, a restore from D: to C:.
    ASSERT_TRUE(manager.WriteBackupTask(tikGhost, "D:\\Backup\\系统 1.GHO", true, clHigh, "装好驱动以后"));
    EXPECT_EQ(TaskKeys(), "Task=0;Type=1;Auto=1;File=D:\\Backup\\系统 1.GHO;Description=装好驱动以后;"
                          "Compression=1;Src=" +
                              kSrc + ";Dest=" + kDest + ";");
    EXPECT_EQ(manager.PendingTaskKind(), 0);

    // The section is erased first: nothing of the backup stays beside the restore keys.
    ASSERT_TRUE(manager.WriteRestoreTask(tikIso, "d:\\Images\\Win10.iso", true, false, 3));
    EXPECT_EQ(TaskKeys(), "Task=1;Type=2;Auto=0;File=d:\\Images\\Win10.iso;Index=3;Src=" + kDest +
                              ";Dest=" + kSrc + ";Down=1;");
    EXPECT_EQ(manager.PendingTaskKind(), 1);

    // An image on the Windows volume itself names it twice.
    ASSERT_TRUE(manager.WriteRestoreTask(tikWim, "C:\\a.wim", false, true, 1));
    EXPECT_EQ(TaskKeys(),
              "Task=1;Type=0;Auto=1;File=C:\\a.wim;Index=1;Src=" + kSrc + ";Dest=" + kSrc + ";Down=0;");
    // The flags beside the task are left alone.
    manager.SetInstalled(true);
    ASSERT_TRUE(manager.WriteBackupTask(tikWim, "D:\\b.wim", false, clFast, ""));
    EXPECT_TRUE(manager.IsInstalled());
}

TEST_F(LocalPEManager, ATaskWhoseVolumeIsUnknownOrWhoseFileRefusesTheWriteIsNotLeftBehind)
{
    const struct {
        const char* label;
        std::function<void()> arrange;
        std::string file;
    } cases[] = {
        {"image on a drive without a volume", [] {}, "Z:\\a.wim"},
        {"image without a drive", [] {}, "\\\\server\\share\\a.wim"},
        {"Windows volume unknown", [this] { scene.Io.Windows = "Q:\\Windows"; }, "D:\\a.wim"},
        // Root can write through any mode bits: a file where the folder must
        // go refuses the write as a read-only root does.
        {"data root refuses writes",
         [this] {
             std::filesystem::remove_all(HostPath("D:\\Veltra\\Backup"));
             env.Put("D:\\Veltra\\Backup", "");
         },
         "D:\\a.wim"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        scene.Io.Windows = "C:\\Windows";
        std::filesystem::remove_all(HostPath("D:\\Veltra"));
        env.Put(kFile, "[Task]\r\nTask=0\r\nFile=D:\\old.gho\r\n[Veltra]\r\nInstall=1\r\n");
        c.arrange();
        EXPECT_FALSE(manager.WriteBackupTask(tikWim, c.file, true, clFast, "x"));
        EXPECT_EQ(TaskKeys(), "") << "no task, not the old one either";
        EXPECT_FALSE(manager.WriteRestoreTask(tikWim, c.file, false, true, 1));
        EXPECT_EQ(TaskKeys(), "");
    }
    // A line break would end the value and start keys of its own; the keys
    // before it are gone again.
    std::filesystem::remove_all(HostPath("D:\\Veltra"));
    EXPECT_FALSE(manager.WriteBackupTask(tikWim, "D:\\a.wim", true, clFast, "x\r\nTask=1"));
    EXPECT_EQ(TaskKeys(), "");
    // A manager without volumes writes no task at all.
    TLocalPEManagerClass blind(config, [] { return false; });
    EXPECT_FALSE(blind.WriteRestoreTask(tikWim, "D:\\a.wim", false, true, 1));
}

TEST_F(LocalPEManager, APendingTaskNeedsTheDefaultEntryOnTheDesktop)
{
    const struct {
        const char* label;
        bool winPE;
        TLocalBootState state;
        bool task;
        bool pending;
    } cases[] = {
        {.label = "desktop, default entry, task",
         .winPE = false,
         .state = lbsDefault,
         .task = true,
         .pending = true},
        {.label = "desktop, entry only present",
         .winPE = false,
         .state = lbsPresent,
         .task = true,
         .pending = false},
        {.label = "desktop, absent", .winPE = false, .state = lbsAbsent, .task = true, .pending = false},
        {.label = "desktop, no task", .winPE = false, .state = lbsDefault, .task = false, .pending = false},
        {.label = "PE, whatever the entry", .winPE = true, .state = lbsAbsent, .task = true, .pending = true},
        {.label = "PE, no task", .winPE = true, .state = lbsDefault, .task = false, .pending = false},
    };
    for (const auto& c : cases) {
        env.Put(kFile, c.task ? "[Task]\r\nTask=1\r\nFile=E:\\Images\\Win10.wim\r\n[Veltra]\r\nInstall=1\r\n"
                              : "[Veltra]\r\nInstall=1\r\n");
        winPE = c.winPE;
        manager.SetLocalBootState(c.state);
        EXPECT_EQ(manager.IsTaskPending(), c.pending) << c.label;
        EXPECT_EQ(manager.PendingTaskKind(), c.task ? 1 : 0) << c.label;
        EXPECT_EQ(manager.IsTaskFile("e:\\images\\WIN10.wim"), c.task && c.state == lbsDefault) << c.label;
    }
}

TEST_F(LocalPEManager, ClearTaskErasesOnlyTheTask)
{
    EXPECT_FALSE(manager.ClearTask());
    env.Put(kFile, "[Task]\r\nTask=0\r\nType=1\r\n[Veltra]\r\nInstall=1\r\n");
    EXPECT_TRUE(manager.ClearTask());
    EXPECT_FALSE(manager.ClearTask());
    EXPECT_TRUE(manager.IsInstalled());
    manager.SetLocalBootState(lbsDefault);
    EXPECT_FALSE(manager.IsTaskPending());
}

TEST_F(LocalPEManager, TheBootStateIsComputedOnceThenCached)
{
    int computed = 0;
    const auto compute = [&computed] {
        ++computed;
        return lbsPresent;
    };
    EXPECT_FALSE(manager.StateCached);
    EXPECT_EQ(manager.GetLocalBootState(compute), lbsPresent);
    EXPECT_EQ(manager.GetLocalBootState(compute), lbsPresent);
    EXPECT_EQ(computed, 1);
    // An install sets it directly; no new computation follows.
    manager.SetLocalBootState(lbsDefault);
    EXPECT_EQ(manager.GetLocalBootState(compute), lbsDefault);
    EXPECT_EQ(computed, 1);
}

} // namespace
