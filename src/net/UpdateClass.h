#pragma once

#include "net/CnHTTP.h"
#include "net/ComponentUpdater.h"
#include "net/DownloadTypes.h"
#include "net/UrlCombine.h"
#include "platform/Event.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class IUpdateHost;
class TAppConfig;
struct TManifestEntry;
struct TUpdateManifest;

// One update branch of the manifest.
struct TBranchItem {
    std::uint8_t Type = 0; // index of its type name among BranchTypeNames, 0 when unknown
    std::string Name;
    std::string Info;
    std::uint16_t UDSize = 0;  // MiB: the stick's hidden boot area
    std::uint16_t EFISize = 0; // MiB: the stick's EFI partition
};

// What happened at exit to a program replaced during the run.
enum class TProgramRestart {
    None,       // nothing was replaced
    NewProgram, // the new program was started with the set-aside file to delete
    OldProgram, // the new one did not start: the old one is back and was started
    Failed,     // neither could be started
};

// The component updater: reads the update server's manifest, finds the files
// a request needs that are missing or outdated, queues their downloads with
// the download engine, installs each verified download, and replaces the
// program file when a new version arrives.
//
// Channel rules: certificate checks are always on, and an https manifest that
// cannot be fetched over https (a certificate error, a redirect to http) is
// never fetched another way: the stored copy of the last good manifest serves.
// A program update is silent only when both the manifest (its final URL) and
// the program's URL are https.
class TUpdateClass : public IComponentUpdater {
public:
    // manifestUrl: the UpdateManifest setting. combine: the URL combination
    // relative addresses of the manifest go through.
    TUpdateClass(TAppConfig& config, IDownloadQueue& queue, IUpdateHost& host,
                 std::unique_ptr<THttpTransport> transport, std::string manifestUrl,
                 TUrlCombine combine = CombineUrl);
    ~TUpdateClass() override;
    TUpdateClass(const TUpdateClass&) = delete;
    TUpdateClass& operator=(const TUpdateClass&) = delete;

    // IComponentUpdater
    void Lock() override { check_.lock(); }
    void Unlock() override { check_.unlock(); }
    void Check(std::uint8_t mask, bool checkOnly, std::uint8_t mode, std::uint8_t level) override;
    bool Enabled() override;
    bool BasicComplete() override;
    bool BranchComplete() override;
    TEvent& IdleEvent() override { return idle_; }
    std::string ManifestText() override;
    bool HasManifest() override;
    bool UpdatePending() override;
    std::uint16_t BranchUdSize() override;
    std::uint16_t BranchEfiSize() override;
    bool Install(const TDownloadSnapshot& download) override;
    void Forget(const TDownloadSnapshot& download) override;
    void Clear() override;
    void AbortTransfer() override;

    // The update check; true when something of the requested groups needs an
    // update. mask: tag groups (0 reads the manifest only); level: 0 missing
    // files, 1 outdated files, 2 both; mode goes with every queued download.
    bool Run(std::uint8_t mask, bool checkOnly, std::uint8_t mode, std::uint8_t level);

    // What the checks found, for the notice and the consumers of the branch.
    TModuleItem ProgramItem();
    std::vector<std::string> HistoryLines();
    std::vector<std::string> UpdateNames(); // the component files found to need an update
    std::vector<TBranchItem> Branches();
    std::optional<TBranchItem> CurrentBranch();
    std::string CatalogueUrl();
    bool CatalogueEnabled();
    std::optional<std::int64_t> DefaultMode();
    std::string SoftUrl();
    std::string SetAsideFile();
    std::size_t QueuedCount();

    // At program end, after the last window: when the program file was
    // replaced, starts the new one (the set-aside old file as its argument);
    // when that fails, puts the old file back and starts it. The caller then
    // ends the process.
    TProgramRestart RestartAfterSwap();

    // Raised on the checking thread by a check-only run that found something.
    std::function<void()> OnUpdateAvailable;
    // Chooses the current branch among several (an index); none: the first.
    std::function<std::size_t(const std::vector<TBranchItem>&)> OnSelectBranch;

    // The branch type names the system knows; a branch's Type indexes them.
    static const std::vector<std::string>& BranchTypeNames();

private:
    struct TCheck {
        std::uint8_t Mask = 0;
        bool CheckOnly = false;
        std::uint8_t Mode = 0;
        std::uint8_t Level = 0;
    };
    enum class TFetch { Got, Failed, Stopped };

    TFetch FetchManifest();
    void EvaluateProgram(const TUpdateManifest& manifest, const TCheck& check);
    bool FileCheck(const TUpdateManifest& manifest, const TCheck& check);
    // true when an entry needed an update.
    bool EvaluateEntries(const std::vector<TManifestEntry>& entries, const TCheck& check);
    bool NeedsFile(const std::string& path, const std::string& hash, const std::optional<std::int64_t>& size,
                   const std::string& ver, std::uint8_t level);
    void Queue(std::shared_ptr<TModuleItem> item, std::uint8_t purpose, std::uint8_t mode);
    void AddHistory(const std::string& name, const std::string& history);
    std::string Resolve(const std::string& value) const;

    bool InstallProgram(const TModuleItem& item, const std::string& download);
    bool InstallFile(const TModuleItem& item, const std::string& download);
    bool InstallArchive(const TModuleItem& item, const std::string& download);

    TAppConfig& config_;
    IDownloadQueue& queue_;
    IUpdateHost& host_;
    TCnHTTP http_;
    const std::string manifestUrl_;
    const TUrlCombine combine_;
    std::recursive_mutex check_; // held for a whole check
    TEvent idle_{TEvent::TReset::Manual, true};

    // Everything below may be read from other threads while a check runs.
    std::mutex data_;
    std::string manifest_;        // the cached manifest text
    bool manifestSecure_ = false; // it came over https this run
    bool enabled_ = true;
    bool basicComplete_ = false;
    bool branchComplete_ = false;
    TModuleItem program_;
    std::string programHash_; // "hash": the fingerprint of the installed program file
    std::map<std::string, std::shared_ptr<TModuleItem>> queued_; // by URL followed by hash
    std::vector<TBranchItem> branches_;
    std::size_t current_ = 0;
    std::vector<std::string> history_;
    std::vector<std::string> names_;
    std::string catalogueUrl_;
    bool catalogueEnabled_ = false;
    std::optional<std::int64_t> defaultMode_;
    std::string softUrl_;
    std::string setAside_;
};

// Whether a name or folder from the manifest stays inside the program folder:
// relative, no drive, root, UNC prefix or ":" anywhere, no ".." component.
bool IsSafeComponentName(std::string_view name);

// The new program's first step when started with one argument: that argument
// is the set-aside old program file, deleted here, retrying while the old
// process may still hold it. Only a file beside the program, named after it
// and ending in ".tmp", is touched. true when it is gone.
bool RemoveSetAsideProgram(IUpdateHost& host, const std::string& exePath, const std::string& argument,
                           int attempts = 20, std::uint32_t pauseMs = 250);
