#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class IDiskIo;
class IFsRedirection;
class IRegistry;
class ISystemInfo;
class TAppConfig;
class TDiskManager;
class TProcessRunner;

// Texts the BCD adapter leaves in LastError besides bcdedit's own.
inline constexpr const char* kBcdNotAHive = "BCD store is not a registry hive";
inline constexpr const char* kBcdBadArgument = "BCD argument holds a quote or a control character";
inline constexpr const char* kBcdNoOutput = "bcdedit printed nothing";
inline constexpr const char* kBcdNoIdentifier = "bcdedit named no identifier";

// One line of a bcdedit listing: the name up to the first blank and the
// trimmed rest.
struct TBcdLine {
    std::string Name;
    std::string Value;
};
TBcdLine SplitBcdLine(std::string_view line);

// The listing queries, on the text of an "/enum" run.
bool ListingHasIdentifier(std::string_view listing, std::string_view id);
// The identifier of the entry whose description is description; empty when none.
std::string ListingIdByDescription(std::string_view listing, std::string_view description);
// The value of the line called name ("device", "path") in the entry id, as the
// device rule reduces it (see GetDevice); empty when none.
std::string ListingEntryValue(std::string_view listing, std::string_view id, std::string_view name);
// A one-line confirmation: true when the trimmed output is exactly one line.
// out detail: why not (the last line, or kBcdNoOutput).
bool OneLineResult(std::string_view output, std::string& detail);
// The part of a confirmation from its first "{" to the next "}"; empty when none.
std::string NewIdentifier(std::string_view output);

// bcdedit: edits Boot Configuration Data stores. The system's own bcdedit is
// run in place from the system folder (redirection off for a 32-bit program
// on 64-bit Windows, which would otherwise not find it); without one, the
// component copy in Data\Bin, verified before every run. A store is named by
// its file (a registry hive); an empty name means the system's store. Every
// command but the listing succeeds only with bcdedit's one-line confirmation.
class TBCDEditClass {
public:
    // registry, redirection, disks and diskIo may be null: without a registry
    // or a disk manager the running system is taken not to boot through a
    // store, and no disk is marked.
    TBCDEditClass(TProcessRunner& runner, TAppConfig& config, ISystemInfo& system, IRegistry* registry,
                  IFsRedirection* redirection, TDiskManager* disks, IDiskIo* diskIo);

    // out newId: the copy's identifier.
    bool CopyEntry(const std::string& store, const std::string& sourceId, std::string& newId,
                   const std::string& description);
    // in/out id: the identifier to give the entry (may be empty), then the
    // one bcdedit names. application and description may be empty.
    bool CreateEntry(const std::string& store, std::string& id, const std::string& application,
                     const std::string& description);
    bool SetDefault(const std::string& store, const std::string& id);
    bool DeleteEntry(const std::string& store, const std::string& id);
    bool DeleteValue(const std::string& store, const std::string& id, const std::string& name);
    bool SetValue(const std::string& store, const std::string& id, const std::string& value,
                  const std::string& name);
    bool AddToDisplayOrder(const std::string& store, const std::string& id);
    bool SetTimeout(const std::string& store, int seconds);
    // Exports the system's store to file.
    bool ExportStore(const std::string& file);
    // out text: the raw listing.
    bool Enumerate(const std::string& store, bool all, bool verbose, std::string& text);

    bool EntryExists(const std::string& store, const std::string& id);
    std::string FindIdByDescription(const std::string& store, const std::string& description);
    // Deletes every entry with that description; true when none is left to
    // delete, else the failed deletion's result.
    bool DeleteByDescription(const std::string& store, const std::string& description);
    // The entry's device or path, reduced: "partition=D:" gives "D:",
    // "ramdisk=[C:]\x.wim,{guid}" gives "C:\x.wim".
    std::string GetDevice(const std::string& store, const std::string& id, bool verbose);
    std::string GetPath(const std::string& store, const std::string& id, bool verbose);

    // Whether the running system starts through a BCD store; asked once per
    // run. A true answer also marks the boot manager's disk.
    bool UsesBcdStore();
    // Marks the disk holding the boot manager of store ("" for the system's);
    // does nothing once the boot manager's device is known.
    void FindBootManagerDisk(const std::string& store);

    std::string ExePath;
    std::string LastError;
    // ExePath is the system's own bcdedit.
    bool SystemCopy = false;

private:
    bool Available();
    // out part: " /store \"file\"" for a hive, "" for the system store.
    bool StorePart(const std::string& store, std::string& part);
    bool Run(const std::string& commandLine, std::string& output);
    // Runs a command judged by the one-line rule; out output: what it printed.
    bool Command(const std::string& commandLine, std::string* output = nullptr);
    bool Plain(const std::string& store, const char* format, const std::string& a, const std::string& b = {},
               const std::string& c = {});
    bool Listing(const std::string& store, bool verbose, std::string& text);
    bool ComputeUsesBcdStore();
    bool BcdHiveLoaded();
    bool WinPE();

    TProcessRunner& runner_;
    TAppConfig& config_;
    ISystemInfo& system_;
    IRegistry* registry_;
    IFsRedirection* redirection_;
    TDiskManager* disks_;
    IDiskIo* diskIo_;
    std::mutex usesLock_; // one computation of UsesBcdStore
    std::optional<bool> usesBcdStore_;
    std::mutex bootLock_; // guards bootDevice_
    std::string bootDevice_;
};
