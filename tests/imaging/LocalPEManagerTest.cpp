#include "imaging/LocalPEManager.h"

#include "core/AppConfig.h"
#include "support/FakeAppEnvironment.h"

#include <gtest/gtest.h>

namespace {

class LocalPEManager : public testing::Test {
protected:
    LocalPEManager()
    {
        env.AddDrive("D:\\", {});
        config.SetDataRoot("D:\\Veltra\\");
    }

    bool HasFile() { return env.FileExists(kFile); }

    static constexpr const char* kFile = "D:\\Veltra\\Backup\\System\\Config.ini";
    TFakeAppEnvironment env;
    TAppConfig config{env};
    bool winPE = false;
    TLocalPEManagerClass manager{config, [this] { return winPE; }};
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
