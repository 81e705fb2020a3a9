/*
 * Runs a queue of downloads through a download engine loaded from a library. Add puts new entries
 * at the front, so the oldest sit at the back. The last batchBase_ entries belong to finished
 * batches, and the rest form the current batch, numbered from 1 at its oldest, with batchSize_ the
 * highest number. Each Pump walks the current batch oldest first: it creates engine tasks, starts
 * one paused task when none runs, and turns state changes into failures or completions. Events
 * wait in pending_ as snapshots while lock_ is held and reach the On handlers only after it is
 * released, so handlers may call back in.
 */
#include "net/XunleiClass.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "net/EngineFirewall.h"
#include "platform/AppEnvironment.h"
#include "platform/FileSystem.h"
#include "platform/Random.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A pump runs at least this often even when nothing marked it due.
constexpr std::uint32_t kPumpIntervalMs = 1000;
// A stop is repeated each second; the third unanswered second forces it, and a
// task still there 2 s after the force is deleted outright so a stop always ends.
constexpr std::uint8_t kStopsBeforeForce = 3;
constexpr std::uint32_t kForceGraceMs = 2000;
// Longest wait for the firewall tool to finish.
constexpr std::uint32_t kHelperWaitMs = 3000;
// The three codes below are ErrorCode values carried in snapshots; an engine failure carries its
// own FailCode instead when that is 1 to 255.
constexpr std::uint8_t kCodeFileMismatch = 6;
constexpr std::uint8_t kCodeNoEngine = 66;
constexpr std::uint8_t kCodeUnknownFailure = 16;

// Start- and stop-pending count as running, so a task on its way up or down still blocks starting
// another.
bool IsRunning(std::int32_t state)
{
    return state == xlsDownloading || state == xlsStartPending || state == xlsStopPending;
}

// Builds a braced GUID-style text with the version-4 and variant bits set; the 38 characters and
// the terminator fit in text. If the generator fails, the first bytes hold an increasing counter
// instead.
std::string NewKey()
{
    unsigned char bytes[16] = {};
    static unsigned counter = 0;
    if (!RandomBytes(bytes, sizeof bytes))
        std::memcpy(bytes, &++counter, sizeof counter);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Rejects text that leaves no room for the terminator: with N = 260 at most 259 characters fit. On
// false the field is untouched.
template <std::size_t N> bool CopyField(char (&field)[N], const std::string& text)
{
    if (text.size() >= N)
        return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

// Truncates: a fraction of 0.999 shows as 99.
int PercentOf(const XlTaskInfo& info)
{
    return static_cast<int>(std::clamp(info.Fraction, 0.0, 1.0) * 100);
}

} // namespace

// Per-download state kept beside the record that snapshots are built from.
struct TXunleiClass::TEntry {
    TMyDownTaskInfo Info;
    int Percent = 0;
    bool VerifyFailed = false; // the owner found the file wrong: failed at the next pump
    // StopSent, ForceSent and ForceTime drive StopWhere's step-by-step stop for this entry.
    bool StopSent = false;
    bool ForceSent = false;
    std::uint32_t ForceTime = 0;
    // The pumpCount_ of the pump in which the entry completed, so that same pump cannot close the
    // batch.
    std::uint32_t CompletedPump = 0;
};

TXunleiClass::TXunleiClass(TAppConfig& config, TXunleiSystem system)
    : config_(config), system_(std::move(system)),
      libraryPath_(config.ProgramFolder() + "Data\\Bin\\xldl.dll")
{
}

// Removes entries one by one from the back; each removal deletes its engine task and files and
// posts Removed, and the collected events are raised after the lock is dropped.
TXunleiClass::~TXunleiClass()
{
    std::vector<TPending> pending;
    {
        std::lock_guard guard(lock_);
        shuttingDown_ = true;
        stopAll_ = true;
        while (!queue_.empty())
            RemoveAt(static_cast<int>(queue_.size()) - 1);
        if (ready_)
            engine_->UnInit();
        ready_ = false;
        engine_.reset();
        if (!privateFolder_.empty())
            config_.Environment().DeleteTree(privateFolder_);
        pending.swap(pending_);
    }
    Raise(pending);
}

// Created on first need and kept for the object's life; when creation fails, "" is returned and
// the next call tries again.
std::string TXunleiClass::PrivateFolder()
{
    if (privateFolder_.empty()) {
        const std::string folder = config_.Environment().CreateTempFolder();
        if (!folder.empty())
            privateFolder_ = IncludeTrailingDelimiter(folder);
    }
    return privateFolder_;
}

// The key is what MarkInstalled, FailVerified, MarkVerified and IsVerified look entries up by;
// due_ makes the next Pump run the queue at once instead of waiting for the interval.
bool TXunleiClass::Add(std::unique_ptr<TEntry> entry)
{
    entry->Info.Key = NewKey();
    entry->Info.Verified = false;
    queue_.insert(queue_.begin(), std::move(entry));
    due_ = true;
    return true;
}

bool TXunleiClass::Enqueue(std::shared_ptr<TModuleItem> item, std::uint8_t purpose, std::uint8_t mode)
{
    if (!item)
        return false;
    std::lock_guard guard(lock_);
    const std::string folder = PrivateFolder();
    // Only the file name part of a new temporary name is used, placed inside the private folder.
    const std::string name = ExtractFileName(config_.Environment().TempFileName());
    if (folder.empty() || name.empty())
        return false;
    auto entry = std::make_unique<TEntry>();
    TMyDownTaskInfo& record = entry->Info;
    record.Kind = 0;
    record.Module = std::move(item);
    record.Purpose = purpose;
    record.Mode = mode;
    record.Url = record.Module->Url;
    record.LocalPath = folder + name;
    return Add(std::move(entry));
}

bool TXunleiClass::Enqueue(std::shared_ptr<TFileDownloadItem> item, std::uint8_t kind, std::uint8_t purpose,
                           std::uint8_t mode)
{
    if (!item || kind < 1 || kind > 3)
        return false;
    std::lock_guard guard(lock_);
    // A new kind 1 download first stops every queued kind 1 entry.
    if (kind == 1)
        StopWhere([](const TEntry& entry) { return entry.Info.Kind == 1; });
    auto entry = std::make_unique<TEntry>();
    TMyDownTaskInfo& record = entry->Info;
    record.Kind = kind;
    record.File = std::move(item);
    record.Purpose = purpose;
    record.Mode = mode;
    record.Url = record.File->Url;
    record.LocalPath = record.File->File;
    // Reset here; VisitEntry sets it again, and only for kind 3 entries, on completion.
    record.File->Completed = false;
    return Add(std::move(entry));
}

void TXunleiClass::AnnounceProgress()
{
    std::lock_guard guard(lock_);
    // A Progress event without an entry carries only BatchSize; it is delivered when Pump next
    // raises pending events.
    Post(TEventKind::Progress, nullptr);
    due_ = true;
}

void TXunleiClass::MarkInstalled(const std::string& key)
{
    std::lock_guard guard(lock_);
    const int index = IndexOf(key);
    // Installed keeps RemoveAt from deleting the downloaded file.
    if (index >= 0)
        queue_[index]->Info.Installed = true;
}

void TXunleiClass::FailVerified(const std::string& key)
{
    std::lock_guard guard(lock_);
    const int index = IndexOf(key);
    if (index < 0)
        return;
    // Only flagged here; ApplyVerifyFailures turns this into a failure at the start of the next
    // PumpQueue, which due_ brings forward.
    queue_[index]->VerifyFailed = true;
    queue_[index]->Info.Verified = false;
    due_ = true;
}

void TXunleiClass::MarkVerified(const std::string& key)
{
    std::lock_guard guard(lock_);
    const int index = IndexOf(key);
    // Only a finished, unfailed entry can be verified; an unknown key is ignored.
    if (index >= 0 && queue_[index]->Info.Done && !queue_[index]->Info.Failed)
        queue_[index]->Info.Verified = true;
}

bool TXunleiClass::IsVerified(const std::string& key)
{
    std::lock_guard guard(lock_);
    const int index = IndexOf(key);
    return index >= 0 && queue_[index]->Info.Verified;
}

void TXunleiClass::StopAll()
{
    {
        std::lock_guard guard(lock_);
        // Also when nothing ever got a number (no engine): the owner waits for AllStopped.
        if (batchSize_ == 0 && queue_.empty())
            return;
        stopAll_ = true;
    }
    Pump();
}

void TXunleiClass::Remove(const std::shared_ptr<TModuleItem>& item)
{
    std::lock_guard guard(lock_);
    // Only marks entries. In the next pump an unstarted one in the current batch is removed with a
    // Stopped event, and a started one that is not complete is stopped through StopWhere. A null
    // item marks nothing.
    for (auto& entry : queue_)
        if (item && entry->Info.Module == item)
            entry->Info.StopRequested = true;
    due_ = true;
}

void TXunleiClass::Remove(const std::shared_ptr<TFileDownloadItem>& item)
{
    std::lock_guard guard(lock_);
    for (auto& entry : queue_)
        if (item && entry->Info.File == item)
            entry->Info.StopRequested = true;
    due_ = true;
}

void TXunleiClass::Retry()
{
    std::lock_guard guard(lock_);
    for (auto& entry : queue_) {
        TMyDownTaskInfo& record = entry->Info;
        // Entries completed without the engine (handle -1) are skipped. One with a real task is
        // reset only while the engine is up, since that task must be deleted before VisitEntry can
        // create a new one.
        if (!record.Failed || record.TaskHandle == -1)
            continue;
        if (record.TaskHandle != 0) {
            if (!ready_)
                continue;
            engine_->DeleteTask(record.TaskHandle);
            record.TaskHandle = 0;
        }
        // A handle of 0 here never reached the engine: asking again retries its start.
        record.RetryRequested = true;
        record.Verified = false;
    }
    due_ = true;
}

bool TXunleiClass::IsBusy()
{
    std::lock_guard guard(lock_);
    // batchSize_ is cleared when a batch completes or on a stop-all.
    return batchSize_ != 0;
}

bool TXunleiClass::NeedsPump()
{
    std::lock_guard guard(lock_);
    // The owner's test for whether Pump has work: a batch in progress, a pending stop-all,
    // undelivered events, or a due queue.
    return batchSize_ != 0 || stopAll_ || !pending_.empty() || (due_ && !shuttingDown_ && !queue_.empty());
}

void TXunleiClass::Shutdown()
{
    std::lock_guard guard(lock_);
    // Flags only: the next Pump stops everything, and shuttingDown_ keeps PumpQueue from running
    // again.
    shuttingDown_ = true;
    stopAll_ = true;
}

bool TXunleiClass::EngineReady()
{
    std::lock_guard guard(lock_);
    return ready_;
}

std::vector<TDownloadSnapshot> TXunleiClass::Downloads()
{
    std::lock_guard guard(lock_);
    std::vector<TDownloadSnapshot> result;
    // Newest first, the queue's own order.
    for (const auto& entry : queue_)
        result.push_back(Snapshot(entry.get()));
    return result;
}

void TXunleiClass::Pump()
{
    bool stopAll = false;
    {
        std::lock_guard guard(lock_);
        stopAll = stopAll_;
    }
    // StopWhere takes lock_ itself each round, so only the read of stopAll_ is locked here.
    if (stopAll) {
        StopWhere([](const TEntry&) { return true; });
        std::lock_guard guard(lock_);
        stopAll_ = false;
        batchSize_ = 0;
        batchBase_ = 0;
        Post(TEventKind::AllStopped, nullptr);
    }
    std::vector<TPending> pending;
    {
        std::lock_guard guard(lock_);
        const std::uint32_t now = system_.Tick();
        // Runs when marked due, after kPumpIntervalMs, or at once when an engine task has just
        // finished or failed.
        if (!shuttingDown_ && (due_ || now - lastPump_ >= kPumpIntervalMs || TaskEnded())) {
            due_ = false;
            PumpQueue();
            lastPump_ = system_.Tick();
        }
        // Events are swapped out under the lock and raised outside it.
        pending.swap(pending_);
    }
    Raise(pending);
}

// Asks the engine about each live task of the current batch; the first one found complete or in
// error ends the search.
bool TXunleiClass::TaskEnded()
{
    if (!ready_)
        return false;
    for (int index = static_cast<int>(queue_.size()) - batchBase_ - 1; index >= 0; --index) {
        const TMyDownTaskInfo& record = queue_[index]->Info;
        if (record.Done || record.Failed || record.StopRequested || record.TaskHandle <= 0)
            continue;
        XlTaskInfo info{};
        if (engine_->QueryTaskInfoEx(record.TaskHandle, info) &&
            (info.State == xlsComplete || info.State == xlsError))
            return true;
    }
    return false;
}

void TXunleiClass::PumpQueue()
{
    // pumpCount_ names this pump for CompletedPump.
    ++pumpCount_;
    // Applied first so this pump already treats those entries as failed.
    ApplyVerifyFailures();
    if (queue_.empty())
        return;
    // Without an engine, it is started only if some entry still needs a download. Otherwise, or
    // when it cannot start, the waiting entries fail with kCodeNoEngine.
    if (!ready_) {
        bool waiting = false;
        for (int index = static_cast<int>(queue_.size()) - batchBase_ - 1; index >= 0; --index) {
            const TMyDownTaskInfo& record = queue_[index]->Info;
            waiting = waiting || (!record.Done && (!record.Failed || record.RetryRequested));
        }
        if (!waiting || !StartEngine()) {
            FailUnstartable();
            return;
        }
    }
    // The counting pass creates missing tasks and counts running ones; the acting pass gets that
    // count so it starts a paused task only when nothing runs.
    TPumpState counting;
    Visit(TPass::Counting, counting);
    TPumpState acting;
    acting.Active = counting.Active;
    Visit(TPass::Acting, acting);
    bool complete = acting.Complete;
    // When nothing runs or was started, the unfinished failed entries take the last numbers of the
    // batch, oldest first. E.g. batchSize_ 5 with two failures gives them 4 and 5, and a third
    // pass reports one of them.
    if (counting.Active == 0 && !acting.Started) {
        std::vector<TEntry*> failed;
        for (int index = static_cast<int>(queue_.size()) - batchBase_ - 1; index >= 0; --index)
            if (!queue_[index]->Info.Done && queue_[index]->Info.Failed)
                failed.push_back(queue_[index].get());
        if (!failed.empty()) {
            int number = batchSize_ - static_cast<int>(failed.size());
            for (TEntry* entry : failed)
                entry->Info.Number = ++number;
            TPumpState third;
            third.Active = counting.Active;
            Visit(TPass::Third, third);
            complete = third.Complete;
        }
    }
    // The finished batch joins the back region: batchBase_ grows by batchSize_ and later entries
    // number from 1 again.
    if (batchSize_ != 0 && complete) {
        batchBase_ += batchSize_;
        Post(TEventKind::BatchDone, nullptr);
        batchSize_ = 0;
    }
}

void TXunleiClass::ApplyVerifyFailures()
{
    for (auto& entry : queue_) {
        if (!entry->VerifyFailed)
            continue;
        entry->VerifyFailed = false;
        TMyDownTaskInfo& record = entry->Info;
        // An entry already failed keeps its first error.
        if (record.Failed)
            continue;
        MarkFailed(*entry, kCodeFileMismatch);
        record.Done = false;
        // Paused and equal to LastState, so VisitEntry finds no new state change to judge.
        record.TaskInfo.State = xlsPaused;
        record.LastState = xlsPaused;
        // The file is kept only when the entry was completed without the engine (handle -1) and is
        // not kind 1; for kind 0 that file is the module's target.
        if (record.TaskHandle != -1 || record.Kind == 1)
            DeleteFile(record.LocalPath);
        Post(TEventKind::Failed, entry.get());
        event_.Set();
    }
}

bool TXunleiClass::StartEngine()
{
    // engine_ is kept once loaded, so after a failed Init a later pump only retries Init.
    if (!engine_) {
        // The library runs inside this elevated process: only our verified copy is loaded.
        if (!config_.Environment().Files().FileExists(libraryPath_) || !config_.VerifyFile(libraryPath_) ||
            !system_.LoadEngine)
            return false;
        engine_ = system_.LoadEngine(libraryPath_);
        if (!engine_)
            return false;
    }
    // Done once per object, whether or not a rule gets added.
    if (!helperChecked_) {
        helperChecked_ = true;
        LetHelperThrough();
    }
    if (!engine_->Init())
        return false;
    ready_ = true;
    return true;
}

void TXunleiClass::LetHelperThrough()
{
    const std::string folder = ExtractFileDir(libraryPath_) + "\\download\\";
    const std::string helper = folder + "MiniThunderPlatform.exe";
    IFileSystem& files = config_.Environment().Files();
    // An engine without a helper process of its own needs no firewall rule.
    if (!files.FileExists(helper) || !config_.VerifyFile(helper))
        return;
    // No firewall interface, or the helper already allowed through, leaves nothing to do.
    if (!system_.Firewall || FirewallLetsThrough(*system_.Firewall, helper))
        return;
    const std::string tool = folder + "MiniTPFw.exe";
    if (!system_.Runner || !files.FileExists(tool) || !config_.VerifyFile(tool))
        return;
    std::uint32_t exitCode = 0;
    // Runs the verified tool hidden, in its own folder, for up to kHelperWaitMs; its exit code is
    // not looked at.
    system_.Runner->RunProgram("\"" + tool + "\"", exitCode, kShowHidden, kHelperWaitMs,
                               ExcludeTrailingDelimiter(folder));
}

void TXunleiClass::FailUnstartable()
{
    // Index of the current batch's oldest entry; both loops walk from it to the newest.
    const int oldest = static_cast<int>(queue_.size()) - batchBase_ - 1;
    std::vector<const TEntry*> failed;
    for (int index = oldest; index >= 0; --index) {
        TEntry& entry = *queue_[index];
        TMyDownTaskInfo& record = entry.Info;
        // Done entries and failures not asked to retry are left alone; all others are numbered and
        // failed.
        if (record.Done || (record.Failed && !record.RetryRequested))
            continue;
        record.Failed = record.FailureReported = record.RetryRequested = false;
        record.Number = BatchNumber(index);
        batchSize_ = std::max(batchSize_, record.Number);
        MarkFailed(entry, kCodeNoEngine);
        failed.push_back(&entry);
    }
    for (const TEntry* entry : failed)
        Post(TEventKind::Failed, entry);
    if (!failed.empty())
        event_.Set();
    // Only the oldest unreported failure gets FailureShown in a pump, so failures show one at a
    // time.
    for (int index = oldest; index >= 0; --index) {
        TMyDownTaskInfo& record = queue_[index]->Info;
        if (record.Failed && !record.FailureReported) {
            record.FailureReported = true;
            Post(TEventKind::FailureShown, queue_[index].get());
            break;
        }
    }
}

bool TXunleiClass::Visit(TPass pass, TPumpState& state)
{
    // Walking from high to low index keeps the loop valid when VisitEntry removes the entry at
    // index, since erasing shifts only older entries already visited. The walk ends early when
    // VisitEntry returns false.
    for (int index = static_cast<int>(queue_.size()) - batchBase_ - 1; index >= 0; --index) {
        bool removed = false;
        if (!VisitEntry(pass, index, state, removed))
            return false;
    }
    return true;
}

bool TXunleiClass::VisitEntry(TPass pass, int index, TPumpState& state, bool& removed)
{
    TEntry& entry = *queue_[index];
    TMyDownTaskInfo& record = entry.Info;
    // Done entries count as complete and are not queried again.
    if (record.Done)
        return true;
    // Handle 0 means no engine task yet; -1 is what CreateTask sets for an entry finished without
    // the engine; other values are engine handles.
    if (record.TaskHandle == 0) {
        if (record.StopRequested && !record.RetryRequested) {
            Post(TEventKind::Stopped, &entry);
            RemoveAt(index);
            removed = true;
            return true;
        }
        // A failure not asked to retry holds the batch open.
        if (record.Failed && !record.RetryRequested) {
            state.Complete = false;
            return true;
        }
        // A retry wipes the earlier outcome and stop state so the entry starts over.
        if (record.RetryRequested) {
            record.Failed = record.FailureReported = record.RetryRequested = record.StopRequested = false;
            record.Verified = false;
            record.ErrorCode = 0;
            record.LastState = 0;
            record.Done = false;
            entry.StopSent = entry.ForceSent = false;
            record.StopCount = 0;
        }
        // CreateTask returns false only after removing the entry.
        if (!CreateTask(index, removed) || removed)
            return true;
    }
    // A -1 entry keeps the complete TaskInfo set by CreateTask.
    if (record.TaskHandle != -1) {
        XlTaskInfo info{};
        // A failed query holds the batch open and skips the entry for this pass.
        if (!engine_->QueryTaskInfoEx(record.TaskHandle, info)) {
            state.Complete = false;
            return true;
        }
        record.TaskInfo = info;
    }
    const std::int32_t now = record.TaskInfo.State;
    if (pass == TPass::Counting) {
        if (IsRunning(now))
            ++state.Active;
        return true;
    }
    if (record.StopRequested && now != xlsComplete) {
        // Stopped here whatever its state: a paused or failed one would otherwise hold the batch open.
        const std::string key = record.Key;
        Post(TEventKind::Stopped, &entry);
        StopWhere([&key](const TEntry& other) { return other.Info.Key == key; });
        removed = IndexOf(key) < 0;
        if (!removed)
            state.Complete = false;
        return true;
    }
    // A change of state is judged first, so a task that stopped by itself is failed, not started again.
    if (now != record.LastState) {
        // A stop-pending task with every byte in is finishing, not cut short.
        const bool allBytes = now == xlsStopPending && record.TaskInfo.TotalSize > 0 &&
                              record.TaskInfo.TotalSize == record.TaskInfo.Downloaded;
        // E.g. Downloading to Paused at 40 of 100 bytes fails with the engine's FailCode, or with
        // kCodeUnknownFailure when that is outside 1 to 255.
        const bool cutShort =
            record.LastState == xlsDownloading && now != xlsComplete && now != xlsStartPending && !allBytes;
        if (!record.Failed && !record.StopRequested && (cutShort || now == xlsError)) {
            const std::int32_t code = record.TaskInfo.FailCode;
            MarkFailed(entry, code > 0 && code < 256 ? static_cast<std::uint8_t>(code) : kCodeUnknownFailure);
            Post(TEventKind::Failed, &entry);
            event_.Set();
        } else if (now == xlsComplete && !record.Failed) {
            record.Done = true;
            entry.Percent = 100;
            entry.CompletedPump = pumpCount_;
            Post(TEventKind::Progress, &entry);
            Post(TEventKind::Completed, &entry);
            if (record.Kind == 3 && record.File)
                record.File->Completed = true;
            event_.Set();
            // The owner verifies after this pump; the next one decides the batch at once.
            due_ = true;
        }
        // A failed entry shows as paused, and its file is removed by the same rule as in
        // ApplyVerifyFailures.
        if (record.Failed) {
            record.TaskInfo.State = xlsPaused;
            if (record.ErrorCode == 0)
                record.ErrorCode = kCodeFileMismatch;
            record.Done = false;
            if (record.TaskHandle != -1 || record.Kind == 1)
                DeleteFile(record.LocalPath);
        }
        // LastState takes the possibly rewritten state, so the same change is not judged twice.
        record.LastState = static_cast<std::uint8_t>(record.TaskInfo.State);
    }
    // At most one start per pump, and only when the counting pass found nothing running.
    if (now == xlsPaused && state.Active == 0 && !state.Started && !record.Failed && !record.StopRequested) {
        record.ErrorCode = 0;
        if (engine_->StartTask(record.TaskHandle)) {
            state.Started = true;
            entry.Percent = PercentOf(record.TaskInfo);
            Post(TEventKind::Progress, &entry);
        }
    }
    if (IsRunning(now)) {
        entry.Percent = PercentOf(record.TaskInfo);
        Post(TEventKind::Progress, &entry);
        // E.g. 1,000,000 bytes left at 250,000 per second gives 4; a speed of 0 keeps the last
        // estimate.
        if (record.TaskInfo.Speed > 0)
            record.SecondsLeft = static_cast<std::uint32_t>(
                std::max<std::int64_t>(0, record.TaskInfo.TotalSize - record.TaskInfo.Downloaded) /
                record.TaskInfo.Speed);
    }
    // Reporting one failure ends the walk, so a pump shows at most one.
    if (pass == TPass::Third && record.Failed && !record.FailureReported) {
        record.FailureReported = true;
        Post(TEventKind::FailureShown, &entry);
        state.Complete = false;
        return false;
    }
    // A completion the owner has not seen yet cannot end the batch in the same pump.
    if (record.TaskInfo.State != xlsComplete || entry.CompletedPump == pumpCount_)
        state.Complete = false;
    return true;
}

bool TXunleiClass::CreateTask(int index, bool& removed)
{
    TEntry& entry = *queue_[index];
    TMyDownTaskInfo& record = entry.Info;
    IFileSystem& files = config_.Environment().Files();
    // Completes the entry without the engine: handle -1 and a TaskInfo in the complete state at
    // full fraction, which VisitEntry's state-change check then turns into a Completed event.
    const auto completeAt = [&](const std::string& file) {
        record.TaskHandle = -1;
        record.TaskInfo = XlTaskInfo{};
        record.TaskInfo.State = xlsComplete;
        record.TaskInfo.Fraction = 1;
        record.LocalPath = file;
        record.Number = BatchNumber(index);
        batchSize_ = std::max(batchSize_, record.Number);
        return true;
    };
    if (record.Kind == 0) {
        const TModuleItem& item = *record.Module;
        // A module whose target file already has the expected fingerprint needs no download.
        if (!item.Hash.empty() && !item.TargetFile.empty() && OnFingerprint &&
            files.FileExists(item.TargetFile) && SameText(OnFingerprint(item.TargetFile), item.Hash))
            return completeAt(item.TargetFile);
        DeleteFile(record.LocalPath);
    } else if (record.Kind == 1) {
        const TFileDownloadItem& item = *record.File;
        // Only the size is compared here; the hash just has to be present.
        if (item.Size > 0 && !item.Hash.empty()) {
            std::int64_t size = 0;
            if (system_.FileSize && system_.FileSize(record.LocalPath, size) && size == item.Size)
                return completeAt(record.LocalPath);
            DeleteFile(record.LocalPath);
        }
    } else {
        DeleteFile(record.LocalPath);
    }
    // The parameters stay in the record because RemoveAt hands them to DelTempFile.
    XlTaskParameters& parameters = record.TaskParameters;
    parameters = XlTaskParameters{};
    XL_HANDLE handle = 0;
    if (CopyField(parameters.Url, record.Url) &&
        CopyField(parameters.FileName, ExtractFileName(record.LocalPath)) &&
        CopyField(parameters.SaveFolder, ExtractFilePath(record.LocalPath))) {
        // Resume is on only when both partial files of an earlier attempt exist.
        parameters.Resume =
            files.FileExists(record.LocalPath + ".td") && files.FileExists(record.LocalPath + ".td.cfg");
        handle = engine_->CreateTask(parameters);
    }
    // A field too long for its buffer, or an engine refusal, removes the entry with a Removed
    // event.
    if (handle == 0) {
        RemoveAt(index);
        removed = true;
        return false;
    }
    record.TaskHandle = handle;
    record.TaskInfo = XlTaskInfo{};
    record.Number = BatchNumber(index);
    batchSize_ = std::max(batchSize_, record.Number);
    return true;
}

void TXunleiClass::MarkFailed(TEntry& entry, std::uint8_t code)
{
    entry.Info.Failed = true;
    entry.Info.ErrorCode = code;
    entry.Info.Verified = false;
}

// Repeats until no affected entry is running. Entries without an engine or task, and known paused
// ones, go at once. A running or unanswerable task gets StopTask once, then a counted retry each
// second, ForceStopTask at the third, and removal kForceGraceMs later.
void TXunleiClass::StopWhere(const std::function<bool(const TEntry&)>& affected)
{
    for (;;) {
        bool running = false;
        {
            std::lock_guard guard(lock_);
            for (int index = static_cast<int>(queue_.size()) - 1; index >= 0; --index) {
                TEntry& entry = *queue_[index];
                TMyDownTaskInfo& record = entry.Info;
                if (!affected(entry))
                    continue;
                record.StopRequested = true;
                if (!ready_ || record.TaskHandle == 0) {
                    RemoveAt(index);
                    continue;
                }
                // An exception from the engine removes the entry instead of ending the loop.
                try {
                    XlTaskInfo info = record.TaskInfo;
                    const bool known =
                        record.TaskHandle == -1 || engine_->QueryTaskInfoEx(record.TaskHandle, info);
                    if (known)
                        record.TaskInfo = info;
                    if (known && info.State == xlsPaused) {
                        RemoveAt(index);
                        continue;
                    }
                    if (!known || IsRunning(info.State)) {
                        // A task that cannot be asked is treated as one that does not stop.
                        running = true;
                        const std::uint32_t now = system_.Tick();
                        if (!entry.StopSent) {
                            // Counted from the first attempt even when the engine refused it,
                            // so the force stop still comes.
                            entry.StopSent = true;
                            engine_->StopTask(record.TaskHandle);
                            record.StopTime = now;
                        } else if (!entry.ForceSent) {
                            if (now - record.StopTime >= 1000) {
                                record.StopTime = now;
                                if (++record.StopCount >= kStopsBeforeForce) {
                                    engine_->ForceStopTask(record.TaskHandle);
                                    entry.ForceSent = true;
                                    entry.ForceTime = now;
                                }
                            }
                        } else if (now - entry.ForceTime >= kForceGraceMs) {
                            RemoveAt(index);
                        }
                        continue;
                    }
                    // A task neither running nor paused, e.g. complete or in error, goes only
                    // during a stop-all or when failed; otherwise it stays with StopRequested set.
                    if (stopAll_ || record.Failed)
                        RemoveAt(index);
                } catch (...) {
                    RemoveAt(index);
                }
            }
        }
        if (!running)
            break;
        system_.Sleep(1);
    }
    event_.Set();
}

void TXunleiClass::RemoveAt(int index)
{
    // Moved out first so the entry lives until its Removed snapshot is taken.
    std::unique_ptr<TEntry> entry = std::move(queue_[index]);
    const int count = static_cast<int>(queue_.size());
    // An entry of a finished batch shrinks batchBase_. One of the current batch shrinks batchSize_
    // and renumbers the newer ones: removing number 2 from 1, 2, 3 leaves 1 and 2.
    if (index >= count - batchBase_) {
        --batchBase_;
    } else if (entry->Info.Number > 0 && batchSize_ > 0) {
        --batchSize_;
        for (int newer = 0; newer < index; ++newer)
            if (queue_[newer]->Info.Number > 0)
                --queue_[newer]->Info.Number;
    }
    queue_.erase(queue_.begin() + index);
    const TMyDownTaskInfo& record = entry->Info;
    if (record.TaskHandle != 0) {
        if (engine_)
            engine_->DeleteTask(record.TaskHandle);
        // An image keeps its partial file for a later resume; a task that was
        // complete without the engine points at the owner's own file.
        if (record.Kind != 1 && record.TaskHandle != -1) {
            // Only a partly downloaded task has engine temp files and name.* files beside it to
            // delete.
            if (record.TaskInfo.Fraction > 0 && record.TaskInfo.Fraction < 1) {
                if (engine_)
                    engine_->DelTempFile(record.TaskParameters);
                std::vector<TDirEntry> files;
                const std::string folder = ExtractFilePath(record.LocalPath);
                if (config_.Environment().Files().ListDirectory(
                        folder, ExtractFileName(record.LocalPath) + ".*", files))
                    for (const TDirEntry& file : files)
                        if (!file.IsFolder)
                            DeleteFile(folder + file.Name);
            }
            if (!record.Installed)
                DeleteFile(record.LocalPath);
        }
    }
    Post(TEventKind::Removed, entry.get());
}

int TXunleiClass::IndexOf(const std::string& key) const
{
    // Linear search; -1 when the key is absent.
    for (std::size_t index = 0; index < queue_.size(); ++index)
        if (queue_[index]->Info.Key == key)
            return static_cast<int>(index);
    return -1;
}

int TXunleiClass::BatchNumber(int index) const
{
    // E.g. 5 entries with batchBase_ 2: index 2 is number 1 and index 0 is number 3.
    return static_cast<int>(queue_.size()) - index - batchBase_;
}

TDownloadSnapshot TXunleiClass::Snapshot(const TEntry* entry) const
{
    // With no entry only BatchSize is filled.
    TDownloadSnapshot snapshot;
    snapshot.BatchSize = batchSize_;
    if (entry) {
        const TMyDownTaskInfo& record = entry->Info;
        snapshot.Key = record.Key;
        snapshot.Number = record.Number;
        snapshot.Kind = record.Kind;
        snapshot.Purpose = record.Purpose;
        snapshot.Module = record.Module;
        snapshot.File = record.File;
        snapshot.Url = record.Url;
        snapshot.LocalPath = record.LocalPath;
        snapshot.State = record.TaskInfo.State;
        snapshot.Percent = entry->Percent;
        snapshot.TotalSize = record.TaskInfo.TotalSize;
        snapshot.Downloaded = record.TaskInfo.Downloaded;
        snapshot.Speed = record.TaskInfo.Speed;
        snapshot.SecondsLeft = record.SecondsLeft;
        snapshot.Failed = record.Failed;
        snapshot.ErrorCode = record.ErrorCode;
    }
    return snapshot;
}

void TXunleiClass::Post(TEventKind kind, const TEntry* entry)
{
    // The snapshot is taken now, so later changes to the entry do not alter the event.
    pending_.push_back({kind, Snapshot(entry)});
}

void TXunleiClass::Raise(std::vector<TPending>& pending)
{
    for (const TPending& event : pending) {
        const TDownloadEvent* handler = nullptr;
        switch (event.Kind) {
        case TEventKind::Completed:
            handler = &OnCompleted;
            break;
        case TEventKind::Progress:
            handler = &OnProgress;
            break;
        case TEventKind::Failed:
            handler = &OnFailed;
            break;
        case TEventKind::FailureShown:
            handler = &OnFailureShown;
            break;
        case TEventKind::Removed:
            handler = &OnRemoved;
            break;
        case TEventKind::Stopped:
            handler = &OnStopped;
            break;
        case TEventKind::BatchDone:
            // BatchDone and AllStopped carry no snapshot and skip the shared call below.
            if (OnBatchDone)
                OnBatchDone();
            continue;
        case TEventKind::AllStopped:
            if (OnAllStopped)
                OnAllStopped();
            continue;
        }
        // Unset handlers are skipped.
        if (handler && *handler)
            (*handler)(event.Snapshot);
    }
}

void TXunleiClass::DeleteFile(const std::string& file)
{
    // Empty paths and missing files are ignored.
    if (!file.empty() && config_.Environment().Files().FileExists(file))
        config_.Environment().RemoveFile(file);
}
