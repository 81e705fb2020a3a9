#pragma once

#include "net/DownloadTypes.h"
#include "platform/Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IFirewallPolicy;
class TAppConfig;
class TProcessRunner;

// Loads the engine library at path; nullptr when it cannot (the library's own
// check of the file comes first on Windows).
using TXlEngineFactory = std::function<std::unique_ptr<IXlEngine>(const std::string& path)>;

// What the adapter needs of the running system besides the configuration.
struct TXunleiSystem {
    TXlEngineFactory LoadEngine;
    IFirewallPolicy* Firewall = nullptr; // none: the firewall is not asked
    TProcessRunner* Runner = nullptr;    // runs the firewall helper
    // Milliseconds of a monotonic clock (wrapping), and a pause of that many.
    std::function<std::uint32_t()> Tick;
    std::function<void(std::uint32_t)> Sleep;
    // out size: the file's size in bytes; false when there is no such file.
    std::function<bool(const std::string& file, std::int64_t& size)> FileSize;
};

// The download engine's adapter: the queue of downloads, driven from the
// worker's loop by Pump, one engine task at a time, oldest first, in batches
// numbered "n/size". Every public call takes the re-entrant lock. Events are
// raised by Pump on the pumping thread after the lock is released, so a
// handler may call back into the adapter, or hand work to a thread that does,
// without a deadlock; work done on other threads (a removal by Enqueue) is
// announced at the next pump.
class TXunleiClass : public IDownloadQueue {
public:
    using TDownloadEvent = std::function<void(const TDownloadSnapshot&)>;

    TXunleiClass(TAppConfig& config, TXunleiSystem system);
    // Removes what is left (raising Removed), closes the engine, deletes the
    // private temporary folder.
    ~TXunleiClass() override;
    TXunleiClass(const TXunleiClass&) = delete;
    TXunleiClass& operator=(const TXunleiClass&) = delete;

    // IDownloadQueue
    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }
    // Kind 0: a component or the program, into the private temporary folder.
    bool Enqueue(std::shared_ptr<TModuleItem> item, std::uint8_t purpose, std::uint8_t mode) override;
    void AnnounceProgress() override;
    void MarkInstalled(const std::string& key) override;
    void FailVerified(const std::string& key) override;

    // Kinds 1 to 3: the owner names the file. Queueing a Windows image stops and
    // removes any other one first.
    bool Enqueue(std::shared_ptr<TFileDownloadItem> item, std::uint8_t kind, std::uint8_t purpose,
                 std::uint8_t mode);
    // Stops everything queued at the next moment the pump can (here, at once).
    void StopAll();
    // The next pump stops the download of that item, in whatever state, and removes it.
    void Remove(const std::shared_ptr<TModuleItem>& item);
    void Remove(const std::shared_ptr<TFileDownloadItem>& item);
    // Starts the failed downloads again.
    void Retry();
    // A batch is under way.
    bool IsBusy();
    // The worker's loop pumps at its fast pace while this holds: a batch, a
    // stop or a request for the next pump is pending.
    bool NeedsPump();
    // The worker is ending: the next pump stops everything and pumps no more.
    void Shutdown();
    // Called by the worker's loop about every 10 ms; acts at most once a second
    // unless something asked for it sooner or a task has just ended.
    void Pump();

    // The worker's record of a verified download, held on the record itself.
    void MarkVerified(const std::string& key);
    bool IsVerified(const std::string& key);
    // The records as snapshots, newest first.
    std::vector<TDownloadSnapshot> Downloads();
    bool EngineReady();
    std::string LibraryPath() const { return libraryPath_; }

    // Set whenever a download completes or fails and when all downloads have
    // stopped (auto-reset). With each driver package's TFileDownloadItem::Completed,
    // this is what a task waits on (at most kDownloadWaitMs) for its package.
    TEvent& DownloadEvent() { return event_; }
    static constexpr std::uint32_t kDownloadWaitMs = 300000;

    // Assigned by the worker before the first pump.
    TDownloadEvent OnCompleted;         // state 4 reached: the owner verifies (FailVerified on a mismatch)
    TDownloadEvent OnProgress;          // started or moved on; an empty Key from AnnounceProgress
    TDownloadEvent OnFailed;            // failed, with its ErrorCode
    TDownloadEvent OnFailureShown;      // nothing runs and this failure was not announced yet
    TDownloadEvent OnRemoved;           // the record left the queue
    TDownloadEvent OnStopped;           // a stop-requested download was stopped
    std::function<void()> OnBatchDone;  // every download of the batch is complete and verified
    std::function<void()> OnAllStopped; // a stop-all has finished
    // The component fingerprint of a file; called with the lock held, so it
    // must not wait for another thread.
    std::function<std::string(const std::string& file)> OnFingerprint;

private:
    struct TEntry;
    enum class TEventKind {
        Completed,
        Progress,
        Failed,
        FailureShown,
        Removed,
        Stopped,
        BatchDone,
        AllStopped
    };
    struct TPending {
        TEventKind Kind;
        TDownloadSnapshot Snapshot;
    };
    struct TPumpState {
        int Active = 0;
        bool Started = false;
        bool Complete = true;
    };
    enum class TPass { Counting, Acting, Third };

    bool Add(std::unique_ptr<TEntry> entry);
    std::string PrivateFolder();
    // Between the paced pumps: the engine has ended a task (complete or failed)
    // that the queue has not seen end, so the next download can start at once.
    bool TaskEnded();
    void PumpQueue();
    bool StartEngine();
    void LetHelperThrough();
    void FailUnstartable();
    void ApplyVerifyFailures();
    // false when the visit ended the pass (an announcement in the third pass).
    bool Visit(TPass pass, TPumpState& state);
    // out removed: the record left the queue.
    bool VisitEntry(TPass pass, int index, TPumpState& state, bool& removed);
    bool CreateTask(int index, bool& removed);
    void Renumber(int index);
    static void MarkFailed(TEntry& entry, std::uint8_t code);
    void StopWhere(const std::function<bool(const TEntry&)>& affected);
    void RemoveAt(int index);
    int IndexOf(const std::string& key) const;
    int BatchNumber(int index) const;
    TDownloadSnapshot Snapshot(const TEntry* entry) const;
    void Post(TEventKind kind, const TEntry* entry);
    void Raise(std::vector<TPending>& pending);
    void DeleteFile(const std::string& file);

    TAppConfig& config_;
    TXunleiSystem system_;
    std::recursive_mutex lock_;
    std::vector<std::unique_ptr<TEntry>> queue_; // newest first
    std::unique_ptr<IXlEngine> engine_;
    bool ready_ = false;
    bool helperChecked_ = false;
    std::uint32_t lastPump_ = 0;
    bool due_ = true; // the next pump runs at once
    int batchSize_ = 0;
    int batchBase_ = 0;
    bool stopAll_ = false;
    bool shuttingDown_ = false;
    std::uint32_t pumpCount_ = 0;
    std::string privateFolder_;
    std::string libraryPath_;
    TEvent event_{TEvent::TReset::Auto};
    std::vector<TPending> pending_;
};
