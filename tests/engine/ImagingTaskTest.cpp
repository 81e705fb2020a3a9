// The worker's imaging adapters: the DISM probe of kinds 1 and 25, wimlib's
// events on the user-interface thread, and the ISO mounter at shut-down.
#include "core/ProcessRunner.h"
#include "engine/EngineFakes.h"
#include "engine/TaskThread.h"
#include "imaging/DismClass.h"
#include "imaging/ISOClass.h"
#include "imaging/VirtDisk.h"
#include "imaging/WimlibClass.h"
#include "imaging/WinImagingClass.h"
#include "platform/Services.h"
#include "platform/VolumeFiles.h"
#include "support/FakeProcessLauncher.h"
#include "support/FakeSystem.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Every query and every change of a service's start type reports failure.
class TNoServices : public IServiceManager {
public:
    bool StartType(const std::string&, std::uint32_t&) override { return false; }
    bool SetStartType(const std::string&, std::uint32_t) override { return false; }
};

class TNoVolumeFiles : public IVolumeFiles {
public:
    // Setting attributes is the only call here that succeeds.
    bool SetAttributes(const std::string&, std::uint32_t) override { return true; }
    bool MoveFileOver(const std::string&, const std::string&) override { return false; }
    bool RemoveEmptyFolder(const std::string&) override { return false; }
    bool SetLabel(const std::string&, const std::string&) override { return false; }
};

// One device whose volume shows as F:.
class TOneVirtDisk : public IVirtDisk {
public:
    bool Load() override { return true; }
    std::uint32_t Open(const std::string&, THandle& handle) override
    {
        // The object itself serves as the handle, since any non-null value will do.
        handle = this;
        // Zero is the success code for these calls; the mount below relies on it.
        return 0;
    }
    std::uint32_t Attach(THandle) override { return 0; }
    std::uint32_t PhysicalPath(THandle, std::string& path) override
    {
        // The physical path of the attached device, from which the mounter reaches F: through
        // FirstMountPath.
        path = "\\\\.\\CDROM1";
        return 0;
    }
    std::uint32_t Detach(THandle) override
    {
        // Counts detaches, so the shut-down test can check the image is released exactly once.
        ++Detached;
        return 0;
    }
    void Close(THandle) override {}
    std::string VolumeName(const std::string&) override { return "\\\\?\\Volume{1}\\"; }
    std::string FirstMountPath(const std::string&) override { return "F:\\"; }
    int Detached = 0;
};

class ImagingTasks : public ::testing::Test, public TEngineFixture {
protected:
    ImagingTasks()
    {
        Env.Put("C:\\Windows\\system32\\Dism.exe", "dism");
        Services.Tools = {&runner, &Env, &system};
        Services.Imaging = {&launcher, &serviceManager, &volumeFiles, &virtDisk};
        // Help with more than two lines that names the export's option.
        launcher.Chunks = {"Deployment Image Servicing\r\n", "Version 10\r\n/Destination:<path>\r\n"};
    }

    // Counts the launched command lines that contain /English; the probe and its preparation give
    // 2.
    std::size_t DismRuns() const
    {
        std::size_t runs = 0;
        for (const auto& call : launcher.Calls)
            runs += call.CommandLine.find("/English") != std::string::npos;
        return runs;
    }

    TFakeProcessLauncher launcher;
    TProcessRunner runner{launcher, Env};
    TFakeSystemInfo system;
    TNoServices serviceManager;
    TNoVolumeFiles volumeFiles;
    TOneVirtDisk virtDisk;
};

TEST_F(ImagingTasks, StartUpLoadProbesDismAndItsPreparationThenHasNothingToDo)
{
    TWorkThread worker(Services);
    ASSERT_NE(worker.Dism(), nullptr);
    int loaded = 0, dismDone = 0;
    worker.OnHotkeysLoaded = [&](TWorkThread&, int) { ++loaded; };
    worker.OnDismDone = [&](TWorkThread&, int) { ++dismDone; };
    worker.SetActive(true);

    // Loading the hotkeys also probes DISM, so both DISM runs happen here.
    worker.QueueLoadHotkeys();
    ASSERT_TRUE(PumpUntil([&] { return loaded == 1; }));
    EXPECT_TRUE(worker.Dism()->Works());
    EXPECT_TRUE(worker.Dism()->CanExportDrivers());
    EXPECT_EQ(DismRuns(), 2u);
    // After the task ends, the abort flag must not point into the freed task.
    EXPECT_EQ(worker.Dism()->AbortFlag, nullptr) << "no pointer into a freed task";

    // Probed already: the task ends without a report and runs nothing.
    worker.QueueDism();
    ASSERT_TRUE(PumpUntil([&] { return !worker.IsBusy(); }));
    EXPECT_EQ(dismDone, 0);
    EXPECT_EQ(DismRuns(), 2u);
    worker.SetActive(false);
}

TEST_F(ImagingTasks, PreparationProbesOnceAndReports)
{
    TWorkThread worker(Services);
    int dismDone = 0;
    worker.OnDismDone = [&](TWorkThread&, int) { ++dismDone; };
    worker.SetActive(true);
    // Queued on its own, the preparation probes DISM and reports exactly once.
    worker.QueueDism();
    ASSERT_TRUE(PumpUntil([&] { return dismDone == 1; }));
    EXPECT_TRUE(worker.Dism()->Probed());
    EXPECT_EQ(DismRuns(), 2u);
    worker.SetActive(false);
}

TEST_F(ImagingTasks, WimlibEventsReachTheUserInterfaceThreadWithTheirTag)
{
    TWorkThread worker(Services);
    TWimlibClass* wimlib = worker.Wimlib();
    ASSERT_NE(wimlib, nullptr);
    std::vector<std::string> seen;
    // Each handler checks that it runs on the user-interface thread and that the worker's
    // EventKind and EventText match the arguments.
    worker.OnWimText = [&](TWorkThread& w, std::uint8_t kind, const std::string& text) {
        EXPECT_TRUE(Ui.IsUiThread());
        EXPECT_EQ(w.EventKind, kind);
        EXPECT_EQ(w.EventText, text);
        seen.push_back(std::to_string(kind) + " " + text);
    };
    worker.OnWimProgress = [&](TWorkThread& w, std::uint8_t kind, int percent) {
        EXPECT_TRUE(Ui.IsUiThread());
        EXPECT_EQ(w.EventKind, kind);
        seen.push_back(std::to_string(kind) + " " + std::to_string(percent) + "%");
    };
    // Another thread raises wimlib's events as a running task would.
    std::thread task([wimlib] {
        wimlib->OnOutput(*wimlib, 4, "Archiving file data: 1 MiB of 4 MiB (25%) done");
        wimlib->OnPercent(*wimlib, 4, 25);
        wimlib->OnOutput(*wimlib, 2, "Done");
    });
    // Pumps until all three events have arrived, which keeps their order.
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
    task.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"4 Archiving file data: 1 MiB of 4 MiB (25%) done", "4 25%",
                                              "2 Done"}));
}

TEST_F(ImagingTasks, EngineShutDownReleasesTheMountedImage)
{
    system.Version = {.Major = 10, .Minor = 0, .Build = 19045};
    // 40000 zero bytes with "CD001" at 32769 = 16 × 2048 + 1, the ISO 9660 identifier position, so
    // the file passes as an image.
    std::string iso(40000, '\0');
    iso.replace(32769, 5, "CD001");
    Env.Put("C:\\images\\win.iso", iso);
    TWorkThread worker(Services);
    TISOClass* mounter = worker.IsoFiles();
    ASSERT_NE(mounter, nullptr);
    // No waiting for the volume to appear, since the fake shows F: at once.
    mounter->SetVolumeWaitMs(0);
    ASSERT_TRUE(mounter->Mount("C:\\images\\win.iso")) << mounter->LastError();
    EXPECT_EQ(mounter->Drive(), "F:");

    bool closed = false;
    worker.OnEngineClosed = [&](TWorkThread&) { closed = true; };
    // The close is reported during the call itself, with no pumping, and the image is detached
    // once.
    worker.ShutdownDownloads();
    EXPECT_TRUE(closed);
    EXPECT_EQ(virtDisk.Detached, 1);
    EXPECT_EQ(mounter->Drive(), "");
}

TEST_F(ImagingTasks, WithoutTheirServicesOnlyTheImageListReaderExists)
{
    // An empty imaging set: no launcher, service manager, volume files or virtual disk.
    Services.Imaging = {};
    TWorkThread worker(Services);
    EXPECT_EQ(worker.Wimlib(), nullptr);
    EXPECT_EQ(worker.Dism(), nullptr);
    EXPECT_EQ(worker.IsoFiles(), nullptr);
    // The image-list reader exists even without these services, and it fails on a missing file.
    EXPECT_FALSE(worker.WinImaging().ReadImageList("C:\\missing.wim"));
    // Without DISM there is nothing to prepare, so nothing is queued.
    worker.QueueDism(); // nothing to prepare with: nothing queued
    EXPECT_TRUE(worker.QueuedKinds().empty());
}

} // namespace
