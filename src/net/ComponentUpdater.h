#pragma once

#include <cstdint>
#include <string>

class TEvent;
struct TDownloadSnapshot;

// What the worker needs of the component updater. Its lock is held for a
// whole check and may be taken again by Check itself.
class IComponentUpdater {
public:
    virtual ~IComponentUpdater() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // mask: component groups; checkOnly: find out only, download nothing;
    // level: 0 missing files, 1 outdated files, 2 both.
    virtual void Check(std::uint8_t mask, bool checkOnly, std::uint8_t mode, std::uint8_t level) = 0;
    virtual bool Enabled() = 0;
    virtual bool BasicComplete() = 0;
    virtual bool BranchComplete() = 0;
    // Set while no download is outstanding, and when the updater is cleared.
    virtual TEvent& IdleEvent() = 0;
    // The manifest text of the last check.
    virtual std::string ManifestText() = 0;
    virtual bool HasManifest() = 0;
    virtual bool UpdatePending() = 0;
    // The current update branch's stick sizes in MiB: the hidden boot area
    // and the EFI partition.
    virtual std::uint16_t BranchUdSize() = 0;
    virtual std::uint16_t BranchEfiSize() = 0;

    // The download engine's notices, passed on by the worker; none of them
    // takes the lock, which a task holds while it waits for the downloads.
    // A completed download whose fingerprint matched: installs it; false when
    // that failed (the record then fails with code 6).
    virtual bool Install(const TDownloadSnapshot& download) = 0;
    // A download was removed from the engine.
    virtual void Forget(const TDownloadSnapshot& download) = 0;
    // The engine has finished or stopped them all: the idle event is set.
    virtual void Clear() = 0;
    // Ends the manifest request in progress; from any thread.
    virtual void AbortTransfer() = 0;
};
