#pragma once

// What the download engine's adapter and the component updater share: the
// updater's download items, the download record and the queue the updater
// fills.

#include "net/xldl/XlApi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One component or program download of the updater.
struct TModuleItem {
    std::uint8_t Kind = 0; // 0 program, 1 single file, 2 archive
    std::string Version; // "ver" of the program
    bool NeedsUpdate = false;
    std::string Time; // "time" text of the program
    std::string Url; // resolved
    std::string History;
    bool Silent = false;
    std::string Hash; // what the download must hash to
    std::string TargetFile; // single file: program folder + Name
    std::vector<std::string> FileNames; // archive: the inner files to extract
    std::string Name;
    std::string TargetDir; // archive: program folder + "dir"
    double FileTime = 0; // days since 1899-12-30, local time; 0 leaves the file's time
};

// A download whose owner names the file: a Windows image (kind 1), a
// software entry (2) or a driver package (3).
struct TFileDownloadItem {
    std::string Url;
    std::string File;
    std::string Hash; // kind 1: the catalogue's digest; empty when none
    std::int64_t Size = 0; // kind 1: the catalogue's size; 0 when unknown
    std::atomic<bool> Completed{false}; // kind 3: set by the pump on completion
};

// One queued download (owned by the adapter's queue).
struct TMyDownTaskInfo {
    std::string Key; // a fresh GUID text
    std::int32_t Number = 0;
    std::uint8_t Kind = 0; // 0 component or program, 1 Windows image, 2 software, 3 driver package
    std::shared_ptr<TModuleItem> Module; // kind 0
    std::shared_ptr<TFileDownloadItem> File; // kinds 1 to 3
    std::uint8_t Mode = 0;
    std::string Url;
    std::string LocalPath;
    XL_HANDLE TaskHandle = 0; // -1: complete without an engine task
    XlTaskParameters TaskParameters{};
    XlTaskInfo TaskInfo{};
    std::uint8_t LastState = 0;
    bool Failed = false;
    bool FailureReported = false;
    std::uint8_t ErrorCode = 0;
    bool StopRequested = false;
    std::uint32_t StopTime = 0;
    std::uint8_t StopCount = 0;
    bool Done = false;
    bool RetryRequested = false;
    std::uint32_t SecondsLeft = 0;
    std::uint8_t Purpose = 0; // 0 component download, 1 program update
    bool Installed = false;
    // The verified result belongs to the record: cleared on enqueue, retry and failure.
    bool Verified = false;
};

// A copy of a record's public face, as the events hand it out after the
// adapter's lock is released.
struct TDownloadSnapshot {
    std::string Key;
    std::int32_t Number = 0;
    std::int32_t BatchSize = 0;
    std::uint8_t Kind = 0;
    std::uint8_t Purpose = 0;
    std::shared_ptr<TModuleItem> Module;
    std::shared_ptr<TFileDownloadItem> File;
    std::string Url;
    std::string LocalPath;
    std::int32_t State = 0;
    int Percent = 0;
    std::int64_t TotalSize = 0;
    std::int64_t Downloaded = 0;
    std::int64_t Speed = 0;
    std::uint32_t SecondsLeft = 0;
    bool Failed = false;
    std::uint8_t ErrorCode = 0;
};

// The part of the download engine's adapter the updater uses. The lock is
// re-entrant; an owner queueing a batch holds it across the whole batch so the
// pump never sees half of it.
class IDownloadQueue {
public:
    virtual ~IDownloadQueue() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool Enqueue(std::shared_ptr<TModuleItem> item, std::uint8_t purpose, std::uint8_t mode) = 0;
    // Raises Progress once without a download, so the dialog shows at once.
    virtual void AnnounceProgress() = 0;
    // The updater marks a record it installed (its file must then stay).
    virtual void MarkInstalled(const std::string& key) = 0;
    // A verified download failed at installing: failed with code 6 at the next pump.
    virtual void FailVerified(const std::string& key) = 0;
};
