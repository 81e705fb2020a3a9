/*
 * Drives bcdedit to read and change a boot configuration store: the machine's own, or a hive file
 * named by store. Each change goes through one path. Arguments are checked with Word or Quotable,
 * and Available verifies the executable. StorePart adds a /store argument for a file that starts
 * with the regf hive signature. Command runs the line and accepts only a single-line reply. Reads
 * run /enum all and parse the listing with the free functions, which split each line into name and
 * value and treat blank lines as entry boundaries. UsesBcdStore decides once, under a lock,
 * whether the machine boots through a BCD store, recording the boot manager's disk and partition
 * style on the way.
 */
#include "tools/BCDEditClass.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "core/WindowsFacts.h"
#include "disk/DiskManager.h"
#include "platform/AppEnvironment.h"
#include "platform/DiskIo.h"
#include "platform/FileSystem.h"
#include "platform/FsRedirection.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "tools/ToolText.h"

#include <algorithm>

namespace {

// Identifiers bcdedit understands for the boot manager entry and for the running system's loader
// entry.
constexpr const char* kBootManager = "{bootmgr}";
constexpr const char* kCurrent = "{current}";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A text that goes inside double quotes on bcdedit's command line: a quote
// would end the argument early and a control character breaks the line.
bool Quotable(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '"' || u < 0x20 || u == 0x7F;
    });
}

// A text that goes unquoted (identifiers, element names): one argument, so
// no blank either.
bool Word(std::string_view text)
{
    return Quotable(text) && std::none_of(text.begin(), text.end(), IsBlank);
}

// What the device rule keeps of a device or path value.
std::string Reduced(std::string_view value)
{
    std::string text = Trim(value);
    // The text up to the first = is dropped: partition=C: keeps C:.
    const size_t equals = text.find('=');
    if (equals != std::string::npos)
        text.erase(0, equals + 1);
    // Example: [C:]\sources\boot.wim,{opts} is cut at the comma and loses its brackets, giving
    // C:\sources\boot.wim.
    const size_t comma = text.find(',');
    if (comma != std::string::npos) {
        text.erase(comma);
        std::erase_if(text, [](char c) { return c == '[' || c == ']'; });
    }
    return text;
}

// The first line called "identifier" whose value is id; lines.size() when none.
size_t EntryLine(const std::vector<std::string>& lines, std::string_view id)
{
    // id is trimmed because SplitBcdLine returns trimmed values.
    const std::string wanted = Trim(id);
    for (size_t i = 0; i < lines.size(); ++i) {
        const TBcdLine line = SplitBcdLine(lines[i]);
        if (SameText(line.Name, "identifier") && SameText(line.Value, wanted))
            return i;
    }
    return lines.size();
}

} // namespace

TBcdLine SplitBcdLine(std::string_view line)
{
    // The name runs to the first blank or tab, and the trimmed rest is the value: "device
    // partition=C:" gives device and partition=C:. A line with no blank is all name, with an empty
    // value.
    const auto blank = std::find_if(line.begin(), line.end(), IsBlank);
    const size_t at = static_cast<size_t>(blank - line.begin());
    return {std::string(line.substr(0, at)), Trim(line.substr(at))};
}

bool ListingHasIdentifier(std::string_view listing, std::string_view id)
{
    const auto lines = SplitLines(listing);
    return EntryLine(lines, id) < lines.size();
}

std::string ListingIdByDescription(std::string_view listing, std::string_view description)
{
    const auto lines = SplitLines(listing);
    const std::string wanted = Trim(description);
    for (size_t i = 0; i < lines.size(); ++i) {
        const TBcdLine line = SplitBcdLine(lines[i]);
        if (!SameText(line.Name, "description") || !SameText(line.Value, wanted))
            continue;
        // The identifier heads the entry: walk back to the blank line before it.
        for (size_t j = i + 1; j-- > 0;) {
            // j starts at i, so the description line itself is checked first. The walk stops at
            // the first blank line above or at the top of the listing.
            if (TrimView(lines[j]).empty())
                break;
            const TBcdLine above = SplitBcdLine(lines[j]);
            if (SameText(above.Name, "identifier"))
                return above.Value;
        }
        // The first matching description decides: with no identifier above it the result is empty,
        // and later entries are not tried.
        return {};
    }
    return {};
}

std::string ListingEntryValue(std::string_view listing, std::string_view id, std::string_view name)
{
    const auto lines = SplitLines(listing);
    // Starts on the line after the identifier and stops at the blank line ending the entry. A
    // missing identifier gives lines.size() + 1, so the loop does not run.
    for (size_t i = EntryLine(lines, id) + 1; i < lines.size() && !TrimView(lines[i]).empty(); ++i) {
        const TBcdLine line = SplitBcdLine(lines[i]);
        if (SameText(line.Name, name))
            return Reduced(line.Value);
    }
    return {};
}

bool OneLineResult(std::string_view output, std::string& detail)
{
    // Trimmed first so that blank lines at either end are not counted. On failure the detail is
    // the last line, or kBcdNoOutput when nothing came back.
    const auto lines = SplitLines(TrimView(output));
    detail.clear();
    if (lines.size() == 1)
        return true;
    // A warning before the confirmation means bcdedit did not do quite what was asked.
    detail = lines.empty() ? std::string(kBcdNoOutput) : lines.back();
    return false;
}

std::string NewIdentifier(std::string_view output)
{
    // The first braced text, braces included: "entry {a-b} created" yields {a-b}. It is empty when
    // no pair is found.
    const size_t open = output.find('{');
    if (open == std::string_view::npos)
        return {};
    const size_t close = output.find('}', open);
    if (close == std::string_view::npos)
        return {};
    return std::string(output.substr(open, close - open + 1));
}

TBCDEditClass::TBCDEditClass(TProcessRunner& runner, TAppConfig& config, ISystemInfo& system,
                             IRegistry* registry, IFsRedirection* redirection, TDiskManager* disks,
                             IDiskIo* diskIo)
    : runner_(runner), config_(config), system_(system), registry_(registry), redirection_(redirection),
      disks_(disks), diskIo_(diskIo)
{
    // The system's own copy is not in the component manifest, so it is run
    // where it lies rather than copied anywhere another program could swap it.
    const std::string own = IncludeTrailingDelimiter(system_.SystemDir()) + "bcdedit.exe";
    // An empty SystemDir forces the BinDir copy even if a file by that name exists elsewhere.
    SystemCopy = !system_.SystemDir().empty() && config_.Environment().Files().NativeFileExists(own);
    ExePath = SystemCopy ? own : config_.BinDir + "bcdedit.exe";
}

bool TBCDEditClass::Available()
{
    // The component copy runs with administrator rights: checked on every run.
    if (SystemCopy || config_.VerifyFile(ExePath))
        return true;
    LastError = kFileVerifyError;
    return false;
}

bool TBCDEditClass::StorePart(const std::string& store, std::string& part)
{
    part.clear();
    if (store.empty())
        return true;
    // Any other file would make bcdedit act on the machine's own store.
    std::string bytes;
    // The file must be quotable, readable and begin with the four bytes regf. A shorter or empty
    // file fails the compare as well.
    if (!Quotable(store) || !config_.Environment().ReadFile(store, bytes) ||
        bytes.compare(0, 4, "regf") != 0) {
        LastError = Prefixed(kBcdNotAHive, store);
        return false;
    }
    // The part starts with a space so it can follow the quoted executable directly. An empty store
    // leaves an empty part, which keeps bcdedit on its default store.
    part = ::Format(" /store \"%s\"", store.c_str());
    return true;
}

bool TBCDEditClass::Run(const std::string& commandLine, std::string& output)
{
    if (!SystemCopy)
        return runner_.RunCapture(commandLine, output, "");
    // A 32-bit program on 64-bit Windows sees no bcdedit in its system folder.
    TRedirectionOff off(redirection_, system_.IsWow64());
    return runner_.RunCapture(commandLine, output, "");
}

bool TBCDEditClass::Command(const std::string& commandLine, std::string* output)
{
    std::string text;
    // The caller gets the raw output even on failure. LastError then holds the offending last
    // line, or the prefixed trimmed output when the process did not run.
    const bool ran = Run(commandLine, text);
    if (output)
        *output = text;
    std::string detail;
    if (ran && OneLineResult(text, detail))
        return true;
    LastError = ran ? detail : Prefixed("bcdedit could not be run", Trim(text));
    return false;
}

bool TBCDEditClass::Plain(const std::string& store, const char* format, const std::string& a,
                          const std::string& b, const std::string& c)
{
    std::string part;
    if (!Available() || !StorePart(store, part))
        return false;
    // The format's placeholders are filled in order: executable, store part, then a, b and c;
    // calls here use one or two of the last three.
    return Command(::Format(format, ExePath.c_str(), part.c_str(), a.c_str(), b.c_str(), c.c_str()));
}

bool TBCDEditClass::CopyEntry(const std::string& store, const std::string& sourceId, std::string& newId,
                              const std::string& description)
{
    newId.clear();
    // sourceId goes unquoted and description goes inside quotes, hence the two different checks.
    if (!Word(sourceId) || !Quotable(description)) {
        LastError = kBcdBadArgument;
        return false;
    }
    std::string part, output;
    if (!Available() || !StorePart(store, part) ||
        !Command(::Format("\"%s\"%s /copy %s /d \"%s\"", ExePath.c_str(), part.c_str(), sourceId.c_str(),
                          description.c_str()),
                 &output))
        return false;
    // The copy counts as done only when a braced identifier can be read from bcdedit's reply.
    newId = NewIdentifier(output);
    if (!newId.empty())
        return true;
    LastError = Prefixed(kBcdNoIdentifier, Trim(output));
    return false;
}

bool TBCDEditClass::CreateEntry(const std::string& store, std::string& id, const std::string& application,
                                const std::string& description)
{
    if ((!id.empty() && !Word(id)) || !Word(application) || !Quotable(description)) {
        LastError = kBcdBadArgument;
        return false;
    }
    // Example: id {x}, application osloader and description Test build /create {x} /d "Test"
    // /application osloader.
    const std::string idPart = id.empty() ? std::string() : " " + id;
    const std::string descriptionPart =
        description.empty() ? std::string() : ::Format(" /d \"%s\"", description.c_str());
    const std::string applicationPart = application.empty() ? std::string() : " /application " + application;
    // A GUID without an application type can only be a device options entry.
    const std::string devicePart =
        id.find('-') != std::string::npos && application.empty() ? " /device" : std::string();
    std::string part, output;
    if (!Available() || !StorePart(store, part) ||
        !Command(::Format("\"%s\"%s /create%s%s%s%s", ExePath.c_str(), part.c_str(), idPart.c_str(),
                          descriptionPart.c_str(), applicationPart.c_str(), devicePart.c_str()),
                 &output))
        return false;
    const std::string created = NewIdentifier(output);
    if (created.empty()) {
        LastError = Prefixed(kBcdNoIdentifier, Trim(output));
        return false;
    }
    // id is replaced only on success, so a failed create leaves the caller's value as it was
    // passed.
    id = created;
    return true;
}

bool TBCDEditClass::SetDefault(const std::string& store, const std::string& id)
{
    if (!Word(id)) {
        LastError = kBcdBadArgument;
        return false;
    }
    return Plain(store, "\"%s\"%s /default %s", id);
}

bool TBCDEditClass::DeleteEntry(const std::string& store, const std::string& id)
{
    if (!Word(id)) {
        LastError = kBcdBadArgument;
        return false;
    }
    return Plain(store, "\"%s\"%s /delete %s", id);
}

bool TBCDEditClass::DeleteValue(const std::string& store, const std::string& id, const std::string& name)
{
    if (!Word(id) || !Word(name)) {
        LastError = kBcdBadArgument;
        return false;
    }
    return Plain(store, "\"%s\"%s /deletevalue %s %s", id, name);
}

bool TBCDEditClass::SetValue(const std::string& store, const std::string& id, const std::string& value,
                             const std::string& name)
{
    if (!Word(id) || !Word(name) || !Quotable(value)) {
        LastError = kBcdBadArgument;
        return false;
    }
    // value is the only quoted argument, so it alone may contain blanks.
    return Plain(store, "\"%s\"%s /set %s %s \"%s\"", id, name, value);
}

bool TBCDEditClass::AddToDisplayOrder(const std::string& store, const std::string& id)
{
    if (!Word(id)) {
        LastError = kBcdBadArgument;
        return false;
    }
    // /addlast appends id at the end of the boot menu order.
    return Plain(store, "\"%s\"%s /displayorder %s /addlast", id);
}

bool TBCDEditClass::SetTimeout(const std::string& store, int seconds)
{
    std::string part;
    if (!Available() || !StorePart(store, part))
        return false;
    // seconds is formatted as a number, so no caller text reaches the line and no quoting check is
    // needed.
    return Command(::Format("\"%s\"%s /timeout %d", ExePath.c_str(), part.c_str(), seconds));
}

bool TBCDEditClass::ExportStore(const std::string& file)
{
    // There is no /store part here, so bcdedit exports its default store into file.
    if (file.empty() || !Quotable(file)) {
        LastError = kBcdBadArgument;
        return false;
    }
    if (!Available())
        return false;
    return Command(::Format("\"%s\" /export \"%s\"", ExePath.c_str(), file.c_str()));
}

bool TBCDEditClass::Enumerate(const std::string& store, bool all, bool verbose, std::string& text)
{
    text.clear();
    std::string part;
    if (!Available() || !StorePart(store, part))
        return false;
    // Example: an empty store with all and verbose set gives "exe" /enum all /v. The single-line
    // rule is not applied, because a listing has many lines.
    if (Run(::Format("\"%s\"%s%s%s", ExePath.c_str(), part.c_str(), all ? " /enum all" : "",
                     verbose ? " /v" : ""),
            text))
        return true;
    LastError = Prefixed("bcdedit could not be run", Trim(text));
    return false;
}

bool TBCDEditClass::Listing(const std::string& store, bool verbose, std::string& text)
{
    // Listing always passes all, so entries outside the display order are listed too.
    return Enumerate(store, true, verbose, text);
}

bool TBCDEditClass::EntryExists(const std::string& store, const std::string& id)
{
    std::string text;
    // A failed listing reads as no entry.
    return Listing(store, true, text) && ListingHasIdentifier(text, id);
}

std::string TBCDEditClass::FindIdByDescription(const std::string& store, const std::string& description)
{
    std::string text;
    if (!Listing(store, false, text))
        return {};
    return ListingIdByDescription(text, description);
}

bool TBCDEditClass::DeleteByDescription(const std::string& store, const std::string& description)
{
    bool deleted = true;
    // The description is looked up again after each delete, so every entry carrying it goes. The
    // result is false only when a delete fails; no match, or a failed listing, returns true.
    for (std::string id = FindIdByDescription(store, description); !id.empty() && deleted;
         id = FindIdByDescription(store, description))
        deleted = DeleteEntry(store, id);
    return deleted;
}

std::string TBCDEditClass::GetDevice(const std::string& store, const std::string& id, bool verbose)
{
    std::string text;
    if (!Listing(store, verbose, text))
        return {};
    return ListingEntryValue(text, id, "device");
}

std::string TBCDEditClass::GetPath(const std::string& store, const std::string& id, bool verbose)
{
    std::string text;
    if (!Listing(store, verbose, text))
        return {};
    return ListingEntryValue(text, id, "path");
}

bool TBCDEditClass::WinPE()
{
    return registry_ && IsWinPE(system_, *registry_, config_.Environment().Files());
}

bool TBCDEditClass::BcdHiveLoaded()
{
    // Any registry failure reads as no store loaded.
    std::vector<std::string> keys;
    if (!registry_ || !registry_->SubKeys(TRegistryRoot::LocalMachine, "", keys))
        return false;
    // The loaded store is the hive that names itself in its Description key.
    for (const auto& key : keys) {
        TRegistryValue name;
        if (registry_->ReadRegistry(TRegistryRoot::LocalMachine, key + "\\Description", "KeyName", {},
                                    TRegistryKind::Text, name) &&
            SameText(name.Text, key))
            return true;
    }
    return false;
}

bool TBCDEditClass::UsesBcdStore()
{
    // usesBcdStore_ is filled on the first call. The lock makes a concurrent caller wait for that
    // answer instead of computing it again.
    std::lock_guard<std::mutex> guard(usesLock_);
    if (!usesBcdStore_)
        usesBcdStore_ = ComputeUsesBcdStore();
    return *usesBcdStore_;
}

bool TBCDEditClass::ComputeUsesBcdStore()
{
    // Windows 6 or later outside WinPE with a loaded store: the running system's store, named by
    // an empty store argument.
    if (system_.WindowsVersion().Major >= 6 && !WinPE() && BcdHiveLoaded()) {
        FindBootManagerDisk("");
        return true;
    }
    if (!disks_)
        return false;
    const TPartitionRef partition = disks_->SystemPartition();
    std::string letter;
    // The letter may be assigned only for this test; TGiveBack hands it back on every return
    // below.
    if (!partition || !disks_->SystemPartitionLetter(true, letter))
        return false;
    // A letter given for the test goes again when it ends.
    struct TGiveBack {
        TDiskManager& Disks;
        TPartitionInfo& Partition;
        ~TGiveBack() { Disks.GiveBackLetter(Partition); }
    } giveBack{*disks_, *partition};

    std::string store;
    if (partition->Style == kStyleGpt) {
        // For GPT the store path is taken as given, with no check on the file.
        store = letter + "\\EFI\\Microsoft\\Boot\\BCD";
    } else if (partition->Style == kStyleMbr) {
        // A zero sector size, including the case with no diskIo_, ends the test with false before
        // diskIo_ is used.
        const std::uint32_t sector = diskIo_ ? diskIo_->BytesPerSector(letter + "\\") : 0;
        if (sector == 0)
            return false;
        // A boot sector that does not load the boot manager starts something else.
        std::vector<std::uint8_t> data;
        // Only a boot sector that was read and lacks the text bootmgr rejects. A failed read falls
        // through to the store check.
        if (diskIo_->ReadVolumeStart(letter, sector, data) &&
            !ContainsText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                          "bootmgr"))
            return false;
        store = letter + "\\Boot\\BCD";
        std::string text;
        // The store must list at least one identifier line to count as in use.
        if (!Enumerate(store, true, false, text))
            return false;
        const auto lines = SplitLines(text);
        if (std::none_of(lines.begin(), lines.end(),
                         [](const std::string& l) { return SameText(SplitBcdLine(l).Name, "identifier"); }))
            return false;
    } else {
        return false;
    }
    // Looks up where this store's boot manager lives.
    FindBootManagerDisk(store);
    return true;
}

void TBCDEditClass::FindBootManagerDisk(const std::string& store)
{
    std::lock_guard<std::mutex> guard(bootLock_);
    // Runs once a device is found; an empty result is looked up again on the next call.
    if (!bootDevice_.empty())
        return;
    // The reduced device value of the boot manager, for example C:, matched below against
    // partition letters and volume device names.
    bootDevice_ = GetDevice(store, kBootManager, false);
    if (bootDevice_.empty() || !disks_)
        return;
    for (const TDiskInfo& disk : disks_->Snapshot()) {
        std::optional<std::uint32_t> style;
        // Only the first partition matching the device is examined, and its style counts only when
        // it is the system partition.
        for (const TPartitionRef& p : disks_->Partitions(disk.Number)) {
            if (!SameText(p->Letter, bootDevice_) && !SameText(p->VolumeDevice, bootDevice_))
                continue;
            if (p->IsSystem)
                style = p->Style;
            break;
        }
        if (!style)
            continue;
        // The running system's loader tells how the machine started: winload.exe
        // under BIOS, winload.efi under UEFI.
        if (!WinPE()) {
            // Outside WinPE the loader's extension overrides the partition style; under WinPE the
            // partition's own style stands.
            const std::string extension = ExtractFileExt(GetPath(store, kCurrent, false));
            if (SameText(extension, ".exe"))
                style = kStyleMbr;
            else if (SameText(extension, ".efi"))
                style = kStyleGpt;
        }
        // The first disk holding the boot device as its system partition is marked, and the search
        // ends.
        disks_->SetBootDisk(disk.Number, *style);
        return;
    }
}
