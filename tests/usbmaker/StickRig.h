#pragma once

// A machine for whole make jobs: one stick on the virtual disk layer, the
// partitioning tools' stand-ins, FORMAT as the system runs it, the boot
// archives packed by the host's 7z, and the worker with the program's own
// stick maker. Shared by the tests and the benchmark; free of the test
// framework.
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "engine/EngineServices.h"
#include "engine/EngineFakes.h"
#include "engine/UiDispatcher.h"
#include "platform/ArchiveExtractor.h"
#include "platform/Drives.h"
#include "support/DrivesWithC.h"
#include "support/FakeAppEnvironment.h"
#include "support/FakeShellFiles.h"
#include "support/FakeSystem.h"
#include "support/FakeDiskIo.h"
#include "support/FakeVolumeFiles.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"
#include "support/standins/StandInLauncher.h"
#include "usbmaker/StickQuestion.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TWorkThread;

// The partition tool's archive holds the one tool.
class TToolArchive : public IArchiveExtractor {
public:
    explicit TToolArchive(TFakeAppEnvironment& env) : env_(env) {}
    bool ExtractAll(const std::string& archive, const std::string& folder, const std::string& password,
                    std::string& error) override;

private:
    TFakeAppEnvironment& env_;
};

// The stand-ins for the partitioning tools, and FORMAT and CHKDSK as the
// system runs them through the command interpreter on the stick.
class TMachineLauncher : public IProcessLauncher {
public:
    explicit TMachineLauncher(const TVirtualStick& stick) : stick_(stick), tools_(stick.Folder()) {}

    bool Run(const std::string& commandLine, const std::string& workDir, int showWindow, uint32_t timeoutMs,
             TEvent* stop, uint32_t& exitCode) override;
    bool Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                 std::string& rawOutput, uint32_t& exitCode) override;
    std::string CommandInterpreter() override { return tools_.CommandInterpreter(); }
    const std::vector<std::string>& CommandLines() const { return tools_.CommandLines; }

private:
    const TVirtualStick& stick_;
    TStandInLauncher tools_;
};

// One 7.5 GiB stick with a FAT32 partition G: over it, and a program folder
// holding the tools, the boot archives and the 64-bit PE image, all recorded.
class TStickRig {
public:
    static constexpr std::uint64_t kMiB = 1 << 20;
    static constexpr std::uint64_t kStickMiB = 7680;
    static constexpr std::uint16_t kUdMiB = 512;
    static constexpr std::uint16_t kEfiMiB = 128;
    static constexpr const char* kVersion = "2.1.0.7";

    TStickRig();
    ~TStickRig();
    // false when the archives could not be packed.
    bool Ready() const { return ready_; }

    // Runs one job from its first attempt to its end (OnMakeDone or
    // OnUpgradeWriteDone); the worker's message then, none when it did not
    // end within timeoutMs.
    std::optional<std::string> Make(std::uint8_t scheme, bool efi, std::uint8_t fileSystem,
                                     std::uint8_t mode = umHdd, int timeoutMs = 120000);
    std::optional<std::string> Upgrade(bool efi, int timeoutMs = 120000);
    // The upgrade decision, and the upgrade write when it was queued
    // (UpgradeQueued says whether); the space restore.
    std::optional<std::string> ConfirmUpgrade(const std::string& caption, int timeoutMs = 120000);
    std::optional<std::string> RestoreSpace(int timeoutMs = 120000);

    // A worker with the program's stick maker over this machine, its tools
    // connected and the stick read; not started. None when it has no maker.
    std::unique_ptr<TWorkThread> NewWorker();
    // Runs the calls of other threads until done holds; false after timeoutMs.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 120000);
    const TDiskInfo& DiskRecord() const { return diskInfo_; }

    TStickDisk Disk() const { return *stick.Load().Disk(1); }
    // Partitions in the order they lie on the stick.
    std::vector<TStickPartition> Partitions() const;
    bool OnVolume(const TStickPartition& partition, const std::string& path) const;
    std::vector<std::string> AreaFiles() const;
    // Every file of the data partition (the first on the stick), by its path there.
    std::map<std::string, std::string> DataFiles() const;
    // Writes a file onto a partition's volume, its folders included.
    void PutFile(const TStickPartition& partition, const std::string& path, const std::string& bytes) const;

    TTempFolder temp;
    TFakeAppEnvironment env;
    TAppConfig config{env};
    TVirtualStick stick{temp.Path("stick")};
    TMachineLauncher launcher{stick};
    TProcessRunner runner{launcher, env};
    TFakeSystemInfo system;
    TToolArchive archive{env};
    TFakeDiskIo io{stick};
    TDrivesWithC drives{io};
    TPartitionManager partitions{io, drives, runner, system, nullptr};
    TFakeShellFiles shell;
    TDiskManager disks{io, partitions, drives, system, shell};
    TFakeVolumeFiles volumes{stick};
    TQueuedUiDispatcher ui;
    TFakeUpdater updater;
    // The answers to the jobs' questions, in turn; when none is left, OK to a
    // notice and Cancel to a question.
    std::vector<TStickAnswer> Answers;
    std::vector<TStickQuestion> Questions;
    bool UpgradeQueued = false;
    // The waits prescribed for the pipeline and its tools (the retry pause,
    // fbinst's settling), which the rig skips, in milliseconds.
    std::atomic<std::uint64_t> SkippedWaitMs{0};
    // Called with each worker before its job is queued.
    std::function<void(TWorkThread&)> OnWorker;

private:
    std::optional<std::string> RunJob(const std::function<void(TWorkThread&)>& queue, int timeoutMs);
    bool Stage(const std::string& name, std::initializer_list<std::pair<std::string, std::string>> files);
    bool Pack(const std::string& name, const std::string& archiveName);
    void Record(const std::string& file, const std::string& bytes);

    bool ready_ = false;
    std::mutex questionsLock_;
    TDiskInfo diskInfo_ = [] {
        TDiskInfo disk;
        disk.Number = 1;
        return disk;
    }();
};
