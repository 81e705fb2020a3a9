/*
 * Runs an update check against a manifest fetched over HTTP and decides which program and
 * component files need replacing. It queues their downloads in the download engine and installs
 * each download the engine reports as verified. Run holds check_ for the whole check and, under
 * the engine's lock, calls EvaluateProgram and FileCheck. These reach EvaluateEntries and
 * NeedsFile for each manifest entry, and Queue for each file to fetch. State other threads read
 * sits behind data_, where queued_ and idle_ together track outstanding downloads through Install,
 * Forget and Clear. A program swap leaves the old file set aside for RestartAfterSwap.
 */
#include "net/UpdateClass.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/VersionCompare.h"
#include "net/UpdateHost.h"
#include "net/UpdateManifest.h"
#include "platform/AppEnvironment.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kHttpTimeoutMs = 10000;
constexpr int kFetchRetries = 3;
constexpr std::uint32_t kRetryStepMs = 500;
constexpr const char* kProgramFileName = "Veltra.exe";

std::string BackslashPath(std::string_view name)
{
    std::string path(name);
    // Manifest names use "/", while the paths built from the program folder use "\".
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Splits on LF and drops a CR before it. A final newline adds no empty line, but blank lines
// inside the text stay: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string QueueKey(const TModuleItem& item)
{
    // The key is URL followed by hash. The same file under two URLs is queued twice, while an
    // identical item is queued once.
    return item.Url + item.Hash;
}

} // namespace

bool IsSafeComponentName(std::string_view name)
{
    // An empty name, any ":" (drive or stream) and a leading slash are refused, so only relative
    // names pass.
    if (name.empty() || name.find(':') != std::string_view::npos || name.front() == '\\' ||
        name.front() == '/')
        return false;
    size_t start = 0;
    // start <= size lets a trailing separator yield a final empty part, which passes. "a\..\b"
    // fails at "..", while a single "." passes.
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        // The system drops trailing dots and blanks from a component, so ". ."
        // or "..." would climb like "..".
        const bool onlyDots = !part.empty() && part.find_first_not_of(". ") == std::string_view::npos;
        if (onlyDots && std::count(part.begin(), part.end(), '.') >= 2)
            return false;
        start = end + 1;
    }
    return true;
}

bool RemoveSetAsideProgram(IUpdateHost& host, const std::string& exePath, const std::string& argument,
                           int attempts, std::uint32_t pauseMs)
{
    const std::string exeName = ExtractFileName(exePath);
    // For "C:\p\app.exe" the stem is "app".
    const std::string stem = exeName.substr(0, exeName.size() - ExtractFileExt(exeName).size());
    const std::string name = ExtractFileName(argument);
    const bool beside = SameText(ExtractFileDir(argument), ExtractFileDir(exePath));
    // The name must be the stem, at least one more character, then ".tmp": "appX.tmp" passes and
    // "app.tmp" does not.
    const bool named = name.size() > stem.size() + 4 && SameText(name.substr(0, stem.size()), stem) &&
                       SameText(ExtractFileExt(name), ".tmp");
    // Only a file of that shape beside the program is ever removed, so the argument cannot delete
    // anything else.
    if (!beside || !named || !IsSafeComponentName(name))
        return false;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // A file that is already gone counts as removed.
        if (!host.FileExists(argument) || host.RemoveFile(argument))
            return true;
        // The old process may still be ending and hold its file.
        if (!host.Pause(pauseMs))
            break;
    }
    return !host.FileExists(argument);
}

const std::vector<std::string>& TUpdateClass::BranchTypeNames()
{
    // The index in this list is the branch Type in TBranchItem and what host_.BranchIndex selects.
    // With one name, every branch reads as type 0.
    static const std::vector<std::string> names{"Basic"};
    return names;
}

TUpdateClass::TUpdateClass(TAppConfig& config, IDownloadQueue& queue, IUpdateHost& host,
                           std::unique_ptr<THttpTransport> transport, std::string manifestUrl,
                           TUrlCombine combine)
    : config_(config), queue_(queue), host_(host), http_(std::move(transport)),
      manifestUrl_(Trim(manifestUrl)), combine_(std::move(combine))
{
    // Ten-second limits on connect, send and receive keep a silent server from stalling the check
    // for long.
    http_.ConnectTimeout = kHttpTimeoutMs;
    http_.SendTimeout = kHttpTimeoutMs;
    http_.ReceiveTimeout = kHttpTimeoutMs;
}

TUpdateClass::~TUpdateClass() = default;

void TUpdateClass::Check(std::uint8_t mask, bool checkOnly, std::uint8_t mode, std::uint8_t level)
{
    Run(mask, checkOnly, mode, level);
}

std::string TUpdateClass::Resolve(const std::string& value) const
{
    return ResolveManifestUrl(manifestUrl_, value, combine_);
}

TUpdateClass::TFetch TUpdateClass::FetchManifest()
{
    const std::string text = Trim(http_.GetString(manifestUrl_, nullptr, true));
    // Stopping is tested before failure, so an abort gives Stopped. Run then ends without falling
    // back to the configured branch text.
    if (host_.Stopping() || http_.Aborted())
        return TFetch::Stopped;
    if (http_.Failed || http_.Response.StatusCode != 200 || text.empty())
        return TFetch::Failed;
    // An https manifest that ended up over http is no https manifest: its
    // answer may have been changed on the way.
    const bool secure = IsHttpsUrl(http_.Response.FinalUrl);
    if (IsHttpsUrl(manifestUrl_) && !secure)
        return TFetch::Failed;
    // Parsed only as a test: text that is no manifest is not stored, and Run falls back.
    TUpdateManifest probe;
    if (!ReadUpdateManifest(text, probe))
        return TFetch::Failed;
    std::lock_guard hold(data_);
    // Text and security are stored together, so EvaluateProgram judges Silent by the security of
    // this very text.
    manifest_ = text;
    manifestSecure_ = secure;
    return TFetch::Got;
}

bool TUpdateClass::Run(std::uint8_t mask, bool checkOnly, std::uint8_t mode, std::uint8_t level)
{
    // Checks run one at a time; a second Check waits here until this one ends.
    std::lock_guard checking(check_);
    const TCheck check{mask, checkOnly, mode, level};
    {
        std::lock_guard hold(data_);
        // Results are reset before any fetch, so a check that stops early reports nothing
        // complete.
        enabled_ = true;
        basicComplete_ = branchComplete_ = false;
        history_.clear();
        names_.clear();
    }
    // Without the online edition nothing is fetched; everything counts as complete, and no update
    // is reported.
    if (!config_.OnlineEdition) {
        std::lock_guard hold(data_);
        basicComplete_ = branchComplete_ = true;
        return false;
    }

    bool result = false;
    // Up to four tries when no manifest text is found at all, with pauses of 500, 1000 and 1500
    // ms: attempt reaches 4 > kFetchRetries after the third pause.
    for (int attempt = 0;;) {
        std::string text;
        {
            std::lock_guard hold(data_);
            // A check that includes the program always asks the server again.
            if (mask & 0x01)
                manifest_.clear();
            // Without the program bit, the text of an earlier check is reused without asking the
            // server.
            text = manifest_;
        }
        if (text.empty()) {
            const TFetch fetched = FetchManifest();
            if (fetched == TFetch::Stopped)
                return false;
            std::lock_guard hold(data_);
            if (fetched == TFetch::Failed) {
                // A failed fetch falls back to the configured branch text, marked insecure, so no
                // silent program update can come from it.
                manifest_ = Trim(config_.Branch);
                manifestSecure_ = false;
            }
            text = manifest_;
        }

        TUpdateManifest manifest;
        bool usable = !text.empty() && ReadUpdateManifest(text, manifest);
        // Text that is no manifest is dropped, so the loop asks the server again.
        if (!text.empty() && !usable) {
            std::lock_guard hold(data_);
            manifest_.clear();
            text.clear();
        }
        if (usable) {
            {
                std::lock_guard hold(data_);
                enabled_ = manifest.Enable;
                // A disabled manifest ends the check, with basic and branch left incomplete from
                // the reset above.
                if (!enabled_)
                    return false;
                defaultMode_ = manifest.DefaultMode;
                if (manifest.Os)
                    catalogueUrl_ = Resolve(*manifest.Os);
                if (manifest.EnabledOs)
                    catalogueEnabled_ = *manifest.EnabledOs;
                if (manifest.Soft)
                    softUrl_ = Resolve(*manifest.Soft);
            }
            if (mask != 0) {
                bool programNeeded = false;
                {
                    std::lock_guard hold(data_);
                    program_.NeedsUpdate = false;
                }
                // The engine starts on the whole batch only: it is queued under the engine's lock.
                queue_.Lock();
                try {
                    if ((mask & 0x01) && manifest.Program)
                        EvaluateProgram(manifest, check);
                    result = FileCheck(manifest, check);
                } catch (...) {
                    queue_.Unlock();
                    throw;
                }
                queue_.Unlock();
                bool basic = false, branch = false;
                {
                    std::lock_guard hold(data_);
                    programNeeded = program_.NeedsUpdate;
                    basic = basicComplete_;
                    branch = branchComplete_;
                }
                // OnUpdateAvailable fires only in check-only mode, when downloads are possible and
                // something is outstanding.
                if (checkOnly && host_.CanDownload() && (programNeeded || !basic || !branch) &&
                    OnUpdateAvailable)
                    OnUpdateAvailable();
            }
        }
        // The dialog shows at once rather than with the first progress of the engine.
        if (!checkOnly && mask != 0 && QueuedCount() > 0)
            queue_.AnnounceProgress();
        // The loop ends once a manifest text is in hand, the updater is disabled, or downloading
        // is impossible.
        if (!text.empty() || !Enabled() || !host_.CanDownload())
            break;
        if (++attempt > kFetchRetries)
            break;
        // A cut-short pause aborts the whole check.
        if (!host_.Pause(static_cast<std::uint32_t>(attempt) * kRetryStepMs))
            return false;
    }
    return result;
}

void TUpdateClass::EvaluateProgram(const TUpdateManifest& manifest, const TCheck& check)
{
    IAppEnvironment& env = config_.Environment();
    const std::string exe = env.ExePath();
    const std::string running = env.FileVersion(exe);
    const TManifestProgram& update = *manifest.Program;

    auto item = std::make_shared<TModuleItem>();
    item->Kind = 0;
    item->Name = update.Name;
    item->Time = update.Time;
    item->Version = update.Ver;
    item->Url = Resolve(update.Url);
    item->History = update.History;
    item->Hash = Trim(update.FileHash);
    item->FileTime = update.FileTime;
    const std::string hash = Trim(update.Hash);
    bool secure = false;
    {
        std::lock_guard hold(data_);
        secure = manifestSecure_;
    }
    // Without https end to end the user is asked: nothing vouches for the answer.
    item->Silent = update.Silent && secure && IsHttpsUrl(item->Url);

    bool needed = false;
    // Builds of a distribution channel are not the server's file: only the version decides.
    if (config_.Channel.empty() && !hash.empty())
        needed = !SameText(config_.FileHash(exe), hash);
    if (!needed)
        needed = CompareVersions(update.Ver, running) == 1;
    if (needed) {
        // An update is kept only when it can be fetched from a web URL and checked against a known
        // file hash.
        needed = host_.CanDownload() && IsWebUrl(item->Url) && !item->Hash.empty();
        item->NeedsUpdate = needed;
        if (needed && !check.CheckOnly)
            Queue(std::make_shared<TModuleItem>(*item), 1, check.Mode);
    } else if (env.Parameters().empty() && !hash.empty() && !config_.VerifyFile(exe) &&
               SameText(config_.FileHash(exe), hash)) {
        config_.RecordFileHash(exe);
    }
    std::lock_guard hold(data_);
    // program_ is replaced on every evaluation. programHash_ is the value InstallProgram later
    // checks the new file against.
    program_ = *item;
    programHash_ = hash;
}

bool TUpdateClass::FileCheck(const TUpdateManifest& manifest, const TCheck& check)
{
    bool result = false;
    if (manifest.HasBasic) {
        const bool needed = EvaluateEntries(manifest.Basic, check);
        std::lock_guard hold(data_);
        basicComplete_ = !needed;
        result = needed;
    }
    // A mask of exactly 0x04 skips branches, as does a manifest without them.
    if (check.Mask == 0x04 || !manifest.HasBranches)
        return result;

    std::vector<TBranchItem> branches;
    for (const TManifestBranch& branch : manifest.Branches) {
        TBranchItem item;
        const auto& names = BranchTypeNames();
        const auto known = std::find_if(names.begin(), names.end(),
                                        [&](const std::string& name) { return SameText(name, branch.Type); });
        item.Type = known == names.end() ? 0 : static_cast<std::uint8_t>(known - names.begin());
        item.Name = branch.Name;
        item.Info = branch.Info;
        item.UDSize = branch.UDSize;
        item.EFISize = branch.EFISize;
        branches.push_back(std::move(item));
    }
    std::size_t current = 0;
    if (OnSelectBranch && !branches.empty())
        current = std::min(OnSelectBranch(branches), branches.size() - 1);
    {
        std::lock_guard hold(data_);
        branches_ = branches;
        current_ = current;
    }

    const int index = host_.BranchIndex();
    const auto& names = BranchTypeNames();
    // An index out of range falls back to the first type name. The branch whose files are checked
    // is found by this type name, not by current_.
    const std::string wanted = names[index >= 0 && index < static_cast<int>(names.size()) ? index : 0];
    const auto branch = std::find_if(manifest.Branches.begin(), manifest.Branches.end(),
                                     [&](const TManifestBranch& b) { return SameText(b.Type, wanted); });
    if (branch == manifest.Branches.end() || !branch->HasFiles)
        return result;
    const bool needed = EvaluateEntries(branch->Files, check);
    std::lock_guard hold(data_);
    branchComplete_ = !needed;
    if (needed) {
        // AddHistory runs under data_, which it needs, because history_ is shared.
        AddHistory(branch->Name, branch->History);
        result = true;
    }
    return result;
}

void TUpdateClass::AddHistory(const std::string& name, const std::string& history)
{
    // The caller holds data_. Empty history adds nothing, not even the name. Otherwise the name,
    // each history line and then an empty separator line are appended.
    if (Trim(history).empty())
        return;
    if (!Trim(name).empty())
        history_.push_back(Trim(name));
    for (auto& line : Lines(history))
        history_.push_back(std::move(line));
    history_.emplace_back();
}

bool TUpdateClass::NeedsFile(const std::string& path, const std::string& hash,
                             const std::optional<std::int64_t>& size, const std::string& ver,
                             std::uint8_t level)
{
    const bool intact = config_.VerifyFile(path);
    // Level 0: a file that fails VerifyFile is needed. Level 1: an intact but outdated file. Level
    // 2: either.
    if (level == 0)
        return !intact;
    const auto outdated = [&] {
        // Only the first criterion given is used: hash, then size, then version.
        if (!Trim(hash).empty())
            return !SameText(Trim(hash), config_.FileHash(path));
        if (size) {
            std::int64_t actual = 0;
            // A size that cannot be read counts as outdated.
            return !host_.FileSize(path, actual) || actual != *size;
        }
        if (!Trim(ver).empty()) {
            const std::string version = config_.Environment().FileVersion(path);
            // A file whose version cannot be read counts as up to date.
            return !version.empty() && CompareVersions(ver, version) == 1;
        }
        return false;
    };
    if (level == 1)
        return intact && outdated();
    return !intact || outdated();
}

bool TUpdateClass::EvaluateEntries(const std::vector<TManifestEntry>& entries, const TCheck& check)
{
    const std::string folder = config_.ProgramFolder();
    bool any = false;
    for (const TManifestEntry& entry : entries) {
        // The entry's tags must share at least one bit with the check mask.
        if ((entry.Tags & check.Mask) == 0)
            continue;
        auto item = std::make_shared<TModuleItem>();
        const std::string name = BackslashPath(Trim(entry.Name));
        bool needed = false;
        std::vector<std::string> neededNames;
        if (entry.Type == 1) {
            // A name that could leave the program folder is refused whole: nothing written or deleted.
            if (!IsSafeComponentName(name))
                continue;
            const std::string path = folder + name;
            if (entry.Delete) {
                // A delete entry removes the file and queues nothing.
                host_.RemoveFile(path);
                continue;
            }
            needed = NeedsFile(path, entry.Hash, entry.Size, entry.Ver, check.Level);
            if (needed)
                neededNames.push_back(Trim(entry.Name));
        } else if (entry.Type == 2) {
            const std::string dir = BackslashPath(Trim(entry.Dir));
            if (!dir.empty() && !IsSafeComponentName(dir))
                continue;
            // An empty dir means the archive extracts into the program folder itself.
            const std::string target = dir.empty() ? folder : IncludeTrailingDelimiter(folder + dir);
            for (const TManifestFile& file : entry.Files) {
                const std::string inner = BackslashPath(Trim(file.Name));
                // Unsafe inner names are skipped one by one; the entry still queues the others.
                if (inner.empty() || !IsSafeComponentName(inner))
                    continue;
                const std::string path = target + inner;
                if (file.Delete) {
                    host_.RemoveFile(path);
                    continue;
                }
                if (NeedsFile(path, file.Hash, file.Size, file.Ver, check.Level)) {
                    item->FileNames.push_back(inner);
                    neededNames.push_back(Trim(file.Name));
                    needed = true;
                }
            }
            item->TargetDir = target;
        } else {
            continue;
        }
        if (!needed)
            continue;
        any = true;
        {
            std::lock_guard hold(data_);
            names_.insert(names_.end(), neededNames.begin(), neededNames.end());
            // The entry's name goes into the history only when the entry has history lines.
            AddHistory(entry.History.empty() ? std::string() : entry.Name, entry.History);
        }
        // In check-only mode, or when downloads are impossible, names and history are recorded but
        // nothing is queued.
        if (check.CheckOnly || !host_.CanDownload())
            continue;
        item->Kind = static_cast<std::uint8_t>(entry.Type);
        item->Name = Trim(entry.Name);
        if (entry.Type == 1)
            item->TargetFile = folder + name;
        item->Hash = Trim(entry.Hash);
        item->Url = Resolve(entry.Url);
        item->FileTime = entry.Time;
        item->NeedsUpdate = true;
        // An item without a hash or web URL counts as needed but is never queued.
        if (!item->Hash.empty() && IsWebUrl(item->Url))
            Queue(item, 0, check.Mode);
    }
    return any;
}

void TUpdateClass::Queue(std::shared_ptr<TModuleItem> item, std::uint8_t purpose, std::uint8_t mode)
{
    const std::string key = QueueKey(*item);
    {
        std::lock_guard hold(data_);
        // A key already queued is ignored.
        if (queued_.count(key))
            return;
        queued_[key] = item;
        // Reset before the engine can see the record, so its "all done" cannot come first.
        idle_.Reset();
    }
    // On a refused enqueue the key is removed, and the idle event is set again if nothing else is
    // outstanding, so a waiter does not hang.
    if (!queue_.Enqueue(item, purpose, mode)) {
        std::lock_guard hold(data_);
        queued_.erase(key);
        if (queued_.empty())
            idle_.Set();
    }
}

bool TUpdateClass::Install(const TDownloadSnapshot& download)
{
    const std::shared_ptr<TModuleItem> item = download.Module;
    bool done = false;
    if (item) {
        switch (item->Kind) {
        case 0:
            done = InstallProgram(*item, download.LocalPath);
            break;
        case 1:
            done = InstallFile(*item, download.LocalPath);
            break;
        case 2:
            done = InstallArchive(*item, download.LocalPath);
            break;
        default:
            break;
        }
    }
    // Every failure, including a missing module or unknown kind, goes to the queue as
    // FailVerified. Archives are never marked installed; the other kinds are, so their file stays.
    if (!done)
        queue_.FailVerified(download.Key);
    else if (item->Kind != 2)
        queue_.MarkInstalled(download.Key);
    return done;
}

bool TUpdateClass::InstallProgram(const TModuleItem& item, const std::string& download)
{
    IAppEnvironment& env = config_.Environment();
    std::string fresh = download;
    // From a 7z download only the program file is extracted, into the temp folder.
    if (host_.IsSevenZip(download)) {
        const std::string folder = IncludeTrailingDelimiter(config_.TempDir);
        std::string error;
        if (!host_.Extract(download, folder, {kProgramFileName}, config_.Services.ArchivePassword, error))
            return false;
        fresh = folder + kProgramFileName;
        if (!host_.FileExists(fresh))
            return false;
    }
    std::string expected;
    {
        std::lock_guard hold(data_);
        expected = programHash_;
    }
    // Only the very file the manifest names as the program may replace it.
    if (expected.empty() || !SameText(config_.FileHash(fresh), expected))
        return false;

    const std::string exe = env.ExePath();
    const std::string exeName = ExtractFileName(exe);
    const std::string stem = exeName.substr(0, exeName.size() - ExtractFileExt(exeName).size());
    const std::string tempName = ExtractFileName(env.TempFileName());
    if (tempName.empty())
        return false;
    // The set-aside name is the program folder, the stem and the temp file's name. It is the shape
    // RemoveSetAsideProgram accepts when that name ends in ".tmp".
    const std::string setAside = ExtractFilePath(exe) + stem + tempName;
    if (!host_.MoveTo(exe, setAside))
        return false;
    // If the new file cannot take the program's name, the old one is moved back.
    if (!host_.MoveTo(fresh, exe)) {
        host_.MoveTo(setAside, exe);
        return false;
    }
    if (item.FileTime > 0)
        host_.SetLastWriteTime(exe, item.FileTime);
    config_.RecordFileHash(exe);
    std::lock_guard hold(data_);
    // setAside_ is what RestartAfterSwap reads to start the new program or roll back.
    setAside_ = setAside;
    program_.NeedsUpdate = false;
    return true;
}

bool TUpdateClass::InstallFile(const TModuleItem& item, const std::string& download)
{
    const std::string& target = item.TargetFile;
    if (target.empty())
        return false;
    host_.ForceFolder(ExtractFileDir(target));
    // When the download already sits at the target, nothing is copied or removed.
    if (!SameText(download, target)) {
        if (!host_.CopyFileOver(download, target))
            return false;
        host_.RemoveFile(download);
    }
    if (item.FileTime > 0)
        host_.SetLastWriteTime(target, item.FileTime);
    config_.RecordFileHash(target);
    return true;
}

bool TUpdateClass::InstallArchive(const TModuleItem& item, const std::string& download)
{
    if (item.TargetDir.empty() || item.FileNames.empty())
        return false;
    host_.ForceFolder(ExcludeTrailingDelimiter(item.TargetDir));
    std::string error;
    if (!host_.Extract(download, item.TargetDir, item.FileNames, config_.Services.ArchivePassword, error))
        return false;
    const std::string folder = IncludeTrailingDelimiter(item.TargetDir);
    // A hash is recorded only for the listed files that exist after extraction.
    for (const std::string& name : item.FileNames)
        if (host_.FileExists(folder + name))
            config_.RecordFileHash(folder + name);
    return true;
}

void TUpdateClass::Forget(const TDownloadSnapshot& download)
{
    if (!download.Module)
        return;
    std::lock_guard hold(data_);
    // Uses the same key as Queue. Removing the last key sets the idle event.
    queued_.erase(QueueKey(*download.Module));
    if (queued_.empty())
        idle_.Set();
}

void TUpdateClass::Clear()
{
    std::lock_guard hold(data_);
    // Clears every outstanding key at once and sets the idle event.
    queued_.clear();
    idle_.Set();
}

void TUpdateClass::AbortTransfer()
{
    http_.Abort();
}

TProgramRestart TUpdateClass::RestartAfterSwap()
{
    const std::string setAside = SetAsideFile();
    if (setAside.empty() || !host_.FileExists(setAside))
        return TProgramRestart::None;
    const std::string exe = config_.Environment().ExePath();
    // The instance mutex is closed before the start, and the set-aside path is passed as the
    // argument RemoveSetAsideProgram takes.
    host_.CloseInstanceMutex();
    if (host_.StartProgram(exe, {setAside}))
        return TProgramRestart::NewProgram;
    // The new file does not run: the old one comes back, so the user keeps a working program.
    if (!host_.RemoveFile(exe) || !host_.MoveTo(setAside, exe))
        return TProgramRestart::Failed;
    config_.RecordFileHash(exe);
    {
        std::lock_guard hold(data_);
        setAside_.clear();
    }
    return host_.StartProgram(exe, {}) ? TProgramRestart::OldProgram : TProgramRestart::Failed;
}

bool TUpdateClass::Enabled()
{
    std::lock_guard hold(data_);
    return enabled_;
}

bool TUpdateClass::BasicComplete()
{
    std::lock_guard hold(data_);
    return basicComplete_;
}

bool TUpdateClass::BranchComplete()
{
    std::lock_guard hold(data_);
    return branchComplete_;
}

std::string TUpdateClass::ManifestText()
{
    std::lock_guard hold(data_);
    return manifest_;
}

bool TUpdateClass::HasManifest()
{
    std::lock_guard hold(data_);
    return !manifest_.empty();
}

bool TUpdateClass::UpdatePending()
{
    std::lock_guard hold(data_);
    return program_.NeedsUpdate;
}

std::uint16_t TUpdateClass::BranchUdSize()
{
    const auto branch = CurrentBranch();
    return branch ? branch->UDSize : 0;
}

std::uint16_t TUpdateClass::BranchEfiSize()
{
    const auto branch = CurrentBranch();
    return branch ? branch->EFISize : 0;
}

TModuleItem TUpdateClass::ProgramItem()
{
    std::lock_guard hold(data_);
    return program_;
}

std::vector<std::string> TUpdateClass::HistoryLines()
{
    std::lock_guard hold(data_);
    return history_;
}

std::vector<std::string> TUpdateClass::UpdateNames()
{
    std::lock_guard hold(data_);
    return names_;
}

std::vector<TBranchItem> TUpdateClass::Branches()
{
    std::lock_guard hold(data_);
    return branches_;
}

std::optional<TBranchItem> TUpdateClass::CurrentBranch()
{
    std::lock_guard hold(data_);
    // current_ out of range, as with no branches, gives nullopt, and the branch sizes read 0.
    if (current_ >= branches_.size())
        return std::nullopt;
    return branches_[current_];
}

std::string TUpdateClass::CatalogueUrl()
{
    std::lock_guard hold(data_);
    return catalogueUrl_;
}

bool TUpdateClass::CatalogueEnabled()
{
    std::lock_guard hold(data_);
    return catalogueEnabled_;
}

std::optional<std::int64_t> TUpdateClass::DefaultMode()
{
    std::lock_guard hold(data_);
    return defaultMode_;
}

std::string TUpdateClass::SoftUrl()
{
    std::lock_guard hold(data_);
    return softUrl_;
}

std::string TUpdateClass::SetAsideFile()
{
    std::lock_guard hold(data_);
    return setAside_;
}

std::size_t TUpdateClass::QueuedCount()
{
    std::lock_guard hold(data_);
    return queued_.size();
}
