#pragma once

#include "engine/LocalRequests.h"
#include "engine/ProgressInfo.h"
#include "engine/TaskKind.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class TWorkThread;
struct TPartitionInfo;

// One long operation on a thread of its own. The worker creates it, fills in
// the parameters, starts it, and frees it once its thread has ended; it never
// frees itself.
class TTaskThread {
public:
    TTaskThread(TWorkThread& owner, TTaskKind kind);
    ~TTaskThread();
    TTaskThread(const TTaskThread&) = delete;
    TTaskThread& operator=(const TTaskThread&) = delete;

    TWorkThread& Owner;
    // Handed to long-running adapters; only ever changes from 0 to 1.
    std::atomic<std::uint8_t> AbortFlag{0};
    TTaskKind Kind;
    TEvent StartedEvent;
    TEvent StopEvent;
    std::function<void(TTaskThread&)> OnTaskDone;
    TProgressInfo Progress;
    const TDiskInfo* Disk = nullptr;
    std::uint8_t UsbMode = 0;
    std::uint8_t Scheme = 0;
    const TPartitionInfo* Partition = nullptr;
    std::uint8_t FileSystem = 0;
    std::uint8_t TestFirmware = 0;
    // Which screen shows this task's progress.
    std::uint8_t Context = 0;
    std::function<void(TTaskThread&, const TProgressInfo&)> OnTaskProgress;
    bool DelayedStart = false;
    bool Efi = false;
    bool Option = false;
    std::string DeviceCaption;
    std::string FileName;
    std::string Description;
    std::uint8_t BackupKind = 0;
    std::int32_t Index = 0;
    std::vector<std::string> ResultList;
    bool ResultFlag = false;
    bool Failed = false;
    std::uint8_t RetryCount = 0;
    bool TimedOut = false;
    bool VerifyFailed = false;
    bool UserRetry = false;
    // The job's repeats so far (TMakeSettings).
    std::uint8_t SameRepeats = 0;
    std::uint8_t ModeRepeats = 0;
    std::string JobCode;
    // Kinds 5 and 6: what to install or remove.
    TLocalInstallRequest LocalInstall;
    TLocalRemoveRequest LocalRemove;
    // Kind 0: the refresh found the disk list changed.
    bool DisksChanged = false;
    // This task's user-visible outcome, empty on success. The worker moves it
    // into its own LastError on the user-interface thread right before the
    // completion handler, so tasks running at once cannot erase each other's.
    std::string LastError;

    // Starts the thread; only the worker calls this, once.
    void Start();
    bool Started() const { return started_; }
    // The thread has run to its end.
    bool Ended() const { return ended_; }
    // Request termination: waits end at once and no completion is reported.
    void Stop();
    bool Terminated() const { return terminated_; }

    // Publishes a stage: text (cut to 255 characters), starting percentage,
    // expected length in milliseconds (0 for the last stage), target percentage.
    void ReportStage(const std::string& text, std::int64_t from, std::uint32_t duration, std::int64_t to);

    // Waits while another program holds the task's disk, then up to four
    // seconds for it to answer; false when it does not, when the disk is
    // pulled out meanwhile, or when the task is stopped.
    bool WaitDiskReady();

    // The check and download of the components this kind needs; false when
    // the task ends here (its completion already reported where due).
    bool RunComponentGate();

    // Runs the whole task on the calling thread; the thread body.
    void Execute();

private:
    bool RunHandler();
    void ReportDone();
    void RefreshDisks();
    void MarkLocalInstalled();
    void UpdateProgram();
    void CancelBackups();
    void CustomiseMenu();
    void LoadHotkeys();
    void PrepareDism();
    void DownloadComponents();
    void TestBoot();
    void RunMaker();
    void RunLocalMode();

    std::thread thread_;
    std::atomic<bool> started_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> terminated_{false};
};

// Whether a task of this kind passes the component gate before its handler.
bool IsGatedKind(TTaskKind kind);
// Cuts UTF-8 text to at most count characters without splitting one.
std::string CutToCharacters(const std::string& text, std::size_t count);
