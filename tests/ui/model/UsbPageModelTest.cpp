// The USB page's model on the stick machine: what the page lists and asks
// comes from the disk layer, the updater and the configuration.
#include "ui/model/UsbPageModel.h"

#include "engine/WorkThread.h"
#include "usbmaker/StickMaking.h"
#include "usbmaker/StickRig.h"

#include <gtest/gtest.h>

namespace {

class UsbPageModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Ready());
        Refresh();
    }

    // The worker the page talks to; idle, so what is queued stays in its queue.
    std::unique_ptr<TWorkThread> NewWorker(bool withUpdater)
    {
        TWorkServices services;
        services.Ui = &rig.ui;
        services.Config = &rig.config;
        services.Update = withUpdater ? &rig.updater : nullptr;
        services.DiskManager = &rig.disks;
        services.Tools = {&rig.runner, &rig.env, &rig.system, &rig.archive, &rig.io};
        TStickMakingServices making;
        making.Partitions = &rig.partitions;
        making.Volumes = &rig.volumes;
        services.NewMaker = StickMakingFactory(making);
        return std::make_unique<TWorkThread>(services);
    }

    void Refresh()
    {
        rig.io.Sync();
        rig.disks.Refresh();
        rig.partitions.ReadDisk(1);
    }

    TStickRig rig;
};

TEST_F(UsbPageModel, ListsTheStickWithItsLettersAndTheProgramsDrive)
{
    auto worker = NewWorker(true);
    TUsbPageModel model(*worker, rig.disks, rig.partitions, rig.config);
    const std::vector<TUsbDisk> disks = model.Disks();
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].Number, 1u);
    EXPECT_EQ(disks[0].DiskType, 2);
    EXPECT_EQ(disks[0].Size, TStickRig::kStickMiB * TStickRig::kMiB);
    EXPECT_EQ(disks[0].Letters, std::vector<std::string>{"G:"});
    EXPECT_EQ(model.DiskLetters(1), std::vector<std::string>{"G:"});
    EXPECT_EQ(model.ProgramDrive(), "C:");
    rig.env.Exe = "g:\\Veltra\\Veltra.exe";
    EXPECT_EQ(model.ProgramDrive(), "g:");
}

// The make's size test takes the branch's sizes from the updater, none without one.
TEST_F(UsbPageModel, CapacityUsesTheBranchSizes)
{
    TStickState state = rig.stick.Load();
    state.Disks[0].Size = 600 * TStickRig::kMiB; // UD (512) fits, UD and EFI (640) do not
    rig.stick.Save(state);
    Refresh();
    auto withUpdater = NewWorker(true);
    TUsbPageModel model(*withUpdater, rig.disks, rig.partitions, rig.config);
    EXPECT_EQ(model.CheckCapacity(1), 2);
    EXPECT_EQ(model.CheckCapacity(5), 3) << "a disk missing from the list";
    withUpdater.reset();

    auto withoutUpdater = NewWorker(false);
    TUsbPageModel bare(*withoutUpdater, rig.disks, rig.partitions, rig.config);
    EXPECT_EQ(bare.CheckCapacity(1), 1);
}

TEST_F(UsbPageModel, QueuesTheMakeWithAJobCodeAndTheDefaultScheme)
{
    auto worker = NewWorker(true);
    rig.config.DefaultLayoutScheme = 1;
    TUsbPageModel model(*worker, rig.disks, rig.partitions, rig.config);
    EXPECT_EQ(model.DefaultScheme(), 1);
    EXPECT_EQ(model.NewJobCode().size(), 32u);
    model.QueueMake(1, TMakeSettings{}, "job", fstNTFS);
    model.QueueCustomise();
    EXPECT_EQ(worker->QueuedKinds(), (std::vector<TTaskKind>{tkMakeBootDisk, tkCustomizeMenu}));
}

} // namespace
