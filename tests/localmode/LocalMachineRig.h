#pragma once

// A machine for local mode as the program runs it: virtual disks, the
// worker's own bcdedit, grubinst, oscdimg and 7-Zip adapters over the
// stand-ins, the boot archive packed by the host's 7z. A BIOS machine's
// active partition (no letter) holds the system store; a UEFI machine's EFI
// system partition does. Shared by the tests and the benchmark; free of the
// test framework.
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "engine/EngineFakes.h"
#include "engine/EngineServices.h"
#include "engine/LocalRequests.h"
#include "engine/UiDispatcher.h"
#include "imaging/LocalPEManager.h"
#include "support/DrivesWithC.h"
#include "support/FakeAppEnvironment.h"
#include "support/FakeDiskIo.h"
#include "support/FakeRegistry.h"
#include "support/FakeShellFiles.h"
#include "support/FakeSystem.h"
#include "support/FakeVolumeFiles.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"
#include "support/standins/StandInLauncher.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TWorkThread;

// The tools' stand-ins; a fault can wait for the command line it is meant for.
class TLocalLauncher : public IProcessLauncher {
public:
    explicit TLocalLauncher(const TVirtualStick& stick) : stick_(stick), tools_(stick.Folder()) {}
    bool Run(const std::string& commandLine, const std::string& workDir, int showWindow, uint32_t timeoutMs,
             TEvent* stop, uint32_t& exitCode) override;
    bool Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                 std::string& rawOutput, uint32_t& exitCode) override;
    std::string CommandInterpreter() override { return tools_.CommandInterpreter(); }

    // The first command line holding text makes the stand-in's operation fail once.
    void FailAt(const std::string& text, const std::string& operation);
    std::vector<std::string> CommandLines();
    void ClearCommandLines();

private:
    void Arm(const std::string& commandLine);

    const TVirtualStick& stick_;
    TStandInLauncher tools_;
    std::mutex lock_;
    std::string text_, operation_;
};

class TLocalMachineRig {
public:
    static constexpr std::int64_t kMiB = 1 << 20;
    static constexpr const char* kVersion = "2.1.0.7";

    // uefi: a GPT system disk whose EFI system partition holds the store and
    // an old boot manager, on Windows 7; else an MBR disk on Windows 10.
    explicit TLocalMachineRig(bool uefi = false);
    ~TLocalMachineRig();
    // false when the boot archive could not be packed.
    bool Ready() const { return ready_; }

    // A request for C:, menu title "Veltra_WinPE", hot key F11, 5 seconds.
    static TLocalInstallRequest Request(std::uint8_t method, const std::string& password = "",
                                        bool makeDefault = false);
    // One task through the worker from queueing to its end: its message, or
    // "<timeout>".
    std::string Install(const TLocalInstallRequest& request);
    std::string Remove(std::uint8_t origin, bool fullRemoval);
    // The refresh the program runs at its start (it marks local mode installed).
    bool RefreshAtStart();

    // The next call of the named stand-in operation fails ("bcdedit.fail", ...).
    void Fault(const std::string& operation);
    // The PE image of the given size in the program folder, recorded.
    void PutImage(const std::string& name, std::uint64_t bytes);

    // The system partition: its host folder, its files by path and one file.
    std::string BootFolder() const { return stick.VolumeFolder(1); }
    std::map<std::string, std::string> BootFiles() const;
    std::string BootFile(const std::string& path) const;
    bool OnBootPartition(const std::string& path) const;
    // The system store's path on the system partition.
    std::string StorePath() const { return uefi_ ? "EFI/Microsoft/Boot/BCD" : "Boot/BCD"; }
    std::string SystemStore() const { return BootFile(StorePath()); }
    std::string DiskHead() const;
    // Every file below a folder of the program's drives ("C:\IVLT"), by its path there.
    std::map<std::string, std::string> Tree(const std::string& folder);

    TTempFolder temp;
    TFakeAppEnvironment env;
    TAppConfig config{env};
    TVirtualStick stick{temp.Path("stick")};
    TFakeDiskIo io{stick};
    TDrivesWithC drives{io};
    TLocalLauncher launcher{stick};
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
    // The answer to the boot manager question; the questions asked.
    bool Yes = false;
    std::vector<std::string> Questions;

private:
    std::string Run(const std::function<void()>& queue);
    bool Stage(std::initializer_list<std::pair<std::string, std::string>> files);
    void Record(const std::string& file, const std::string& bytes);

    bool uefi_ = false;
    bool ready_ = false;
};
