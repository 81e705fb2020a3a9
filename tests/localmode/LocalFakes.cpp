/*
 * In-memory fakes of what local mode touches on a machine. TFakeBcd keeps boot entries with
 * upper-cased ids, resolves the {bootmgr} and {current} aliases, and prints a listing. TFakeGrub
 * records MBR installs and edits menu files through the shared fake environment. TFakeIso writes a
 * text listing in place of an image. TMachineEnv keeps attributes and held files, keyed by
 * upper-cased path without a trailing delimiter, and refuses deletes they protect. Calls naming a
 * store other than the system's are recorded, looked up in HiveDevices, or fail, depending on the
 * method.
 */
#include "LocalFakes.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/FileSearch.h"

#include <algorithm>

namespace {

// Converts through unsigned char so bytes above 127 are valid arguments to toupper. Only ASCII
// letters change in the C locale.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Column(const std::string& name, const std::string& value)
{
    std::string line = name;
    // Pads the name to 24 characters, or to its length plus one space if it is longer.
    // "identifier" (10 characters) gets 14 spaces, and a 30-character name gets one.
    line.resize(std::max<std::size_t>(24, name.size() + 1), ' ');
    return line + value + "\n";
}

} // namespace

// Starts as a two-entry system store. The current loader is both the default and the only item in
// the display order.
TFakeBcd::TFakeBcd()
{
    Entries.push_back({Upper(kBootManagerGuid), "BOOTMGR", {{"description", "Windows Boot Manager"}}});
    Entries.push_back(
        {Upper(kCurrentGuid), "OSLOADER", {{"description", "Windows 10"}, {"device", "partition=C:"}}});
    Default = Upper(kCurrentGuid);
    DisplayOrder.push_back(Upper(kCurrentGuid));
}

// The two aliases match in any case, and any other id is upper-cased. So "{abc}" and "{ABC}" name
// the same entry, and "{CURRENT}" names the current loader.
static std::string Resolve(const std::string& id)
{
    if (SameText(id, "{bootmgr}"))
        return Upper(kBootManagerGuid);
    if (SameText(id, "{current}"))
        return Upper(kCurrentGuid);
    return Upper(id);
}

// Returns a pointer into Entries. Any later push_back or erase on Entries may invalidate it.
TFakeBcd::TEntry* TFakeBcd::Find(const std::string& id)
{
    const std::string key = Resolve(id);
    for (TEntry& entry : Entries)
        if (entry.Id == key)
            return &entry;
    return nullptr;
}

// The two sentinels tell "no such entry" apart from "entry lacks this value". When a key repeats,
// the first pair wins.
std::string TFakeBcd::Value(const std::string& id, const std::string& name)
{
    TEntry* entry = Find(id);
    if (!entry)
        return "<no entry>";
    for (const auto& [key, value] : entry->Values)
        if (key == name)
            return value;
    return "<none>";
}

// Any non-empty store reports no entry, whatever the id.
bool TFakeBcd::EntryExists(const std::string& store, const std::string& id)
{
    return store.empty() && Find(id);
}

bool TFakeBcd::CreateEntry(const std::string& store, const std::string& id, const std::string& application,
                           const std::string& description)
{
    // Fails for other stores, when "create" is listed in Failing, or when the id already exists,
    // including through an alias.
    if (!store.empty() || Failing.count("create") || Find(id))
        return false;
    // The id is stored upper-cased, not alias-resolved. An empty description adds no value.
    TEntry entry{Upper(id), application, {}};
    if (!description.empty())
        entry.Values.emplace_back("description", description);
    Entries.push_back(entry);
    return true;
}

bool TFakeBcd::SetValue(const std::string& store, const std::string& id, const std::string& name,
                        const std::string& value)
{
    // Edits to other stores are only recorded as text and always succeed. Entries stay untouched.
    if (!store.empty()) {
        StoreEdits.push_back(store + " set " + id + " " + name + "=" + value);
        return true;
    }
    TEntry* entry = Find(id);
    if (!entry || Failing.count("set:" + name))
        return false;
    // Overwrites the first pair with this key in place, so listing order stays stable. A new key
    // is appended at the end.
    for (auto& [key, old] : entry->Values)
        if (key == name) {
            old = value;
            return true;
        }
    entry->Values.emplace_back(name, value);
    return true;
}

bool TFakeBcd::DeleteValue(const std::string& store, const std::string& id, const std::string& name)
{
    if (!store.empty()) {
        StoreEdits.push_back(store + " deletevalue " + id + " " + name);
        return true;
    }
    TEntry* entry = Find(id);
    if (!entry)
        return false;
    // Removes every pair with this key. It succeeds even when there is none, as long as the entry
    // exists.
    std::erase_if(entry->Values, [&](const auto& value) { return value.first == name; });
    return true;
}

bool TFakeBcd::DeleteEntry(const std::string& store, const std::string& id)
{
    if (!store.empty() || !Find(id))
        return false;
    const std::string key = Resolve(id);
    std::erase_if(Entries, [&](const TEntry& entry) { return entry.Id == key; });
    // Deleting an entry also takes it out of the display order, and clears the default if it was
    // the default.
    std::erase(DisplayOrder, key);
    if (Default == key)
        Default.clear();
    return true;
}

bool TFakeBcd::SetDefault(const std::string& store, const std::string& id)
{
    if (!store.empty()) {
        StoreEdits.push_back(store + " default " + id);
        return true;
    }
    if (!Find(id) || Failing.count("default"))
        return false;
    // Stored in resolved form, so the listing prints the alias again in non-verbose mode.
    Default = Resolve(id);
    return true;
}

bool TFakeBcd::AddToDisplayOrder(const std::string& store, const std::string& id)
{
    if (!store.empty() || !Find(id))
        return false;
    // Appends the resolved id at most once. An id already in the order still returns true.
    if (std::find(DisplayOrder.begin(), DisplayOrder.end(), Resolve(id)) == DisplayOrder.end())
        DisplayOrder.push_back(Resolve(id));
    return true;
}

// No range check, so any integer is kept. Other stores fail instead of being recorded.
bool TFakeBcd::SetTimeout(const std::string& store, int seconds)
{
    if (!store.empty())
        return false;
    Timeout = seconds;
    return true;
}

bool TFakeBcd::DeleteByDescription(const std::string& store, const std::string& description)
{
    if (!store.empty())
        return false;
    // Exact, case-sensitive match on the description value. It removes all matching entries, and
    // returns true even when none match. Unlike DeleteEntry, it leaves Default and DisplayOrder as
    // they are.
    std::erase_if(Entries, [&](const TEntry& entry) {
        return std::any_of(entry.Values.begin(), entry.Values.end(), [&](const auto& value) {
            return value.first == "description" && value.second == description;
        });
    });
    return true;
}

bool TFakeBcd::GetDevice(const std::string& store, const std::string& id, std::string& device)
{
    device.clear();
    if (!store.empty()) {
        // For another store, the device comes only from HiveDevices, keyed by the upper-cased
        // store path. An unknown store fails.
        const auto found = HiveDevices.find(Upper(store));
        if (found == HiveDevices.end())
            return false;
        device = found->second;
        return true;
    }
    const std::string value = Value(id, "device");
    if (value.rfind("ramdisk=[", 0) == 0) {
        // "ramdisk=[C:]\x.wim,{guid}" reduces to "C:\x.wim".
        const std::size_t close = value.find(']');
        // 9 is the length of "ramdisk=[". For "ramdisk=[C:]\x.wim,{guid}", close is 11, giving
        // "C:" plus the text from 12 up to the comma.
        device = value.substr(9, close - 9) + value.substr(close + 1, value.find(',') - close - 1);
    } else if (value.rfind("partition=", 0) == 0) {
        // 10 is the length of "partition=", so "partition=C:" gives "C:".
        device = value.substr(10);
    }
    return true;
}

std::string TFakeBcd::Listing(bool verbose) const
{
    const auto name = [&](const std::string& id) -> std::string {
        // Verbose output keeps raw GUIDs. Otherwise the two known GUIDs print as their aliases, as
        // in the default and display-order lines.
        if (!verbose && id == Upper(kBootManagerGuid))
            return "{bootmgr}";
        if (!verbose && id == Upper(kCurrentGuid))
            return "{current}";
        return id;
    };
    // The text opens with a blank line, and each entry block ends with one. The dashes under each
    // heading match the heading's length.
    std::string text = "\n";
    for (const TEntry& entry : Entries) {
        const std::string heading =
            entry.Application == "BOOTMGR" ? "Windows Boot Manager" : "Windows Boot Loader";
        text += heading + "\n" + std::string(heading.size(), '-') + "\n";
        text += Column("identifier", name(entry.Id));
        for (const auto& [key, value] : entry.Values)
            text += Column(key, value);
        // Only boot manager entries get the default, display order and timeout lines, after their
        // own values. The default line is left out when no default is set.
        if (entry.Application == "BOOTMGR") {
            if (!Default.empty())
                text += Column("default", name(Default));
            std::string order;
            for (const std::string& id : DisplayOrder)
                order += (order.empty() ? "" : " ") + name(id);
            text += Column("displayorder", order);
            text += Column("timeout", std::to_string(Timeout));
        }
        text += "\n";
    }
    return text;
}

bool TFakeBcd::Enumerate(const std::string& store, bool verbose, std::string& text)
{
    if (!store.empty())
        return false;
    // Text a test has set takes precedence over the generated listing for that mode.
    const std::optional<std::string>& given = verbose ? GuidText : NormalText;
    text = given ? *given : Listing(verbose);
    return true;
}

// The verbose listing, so the two known GUIDs appear raw, not as aliases.
std::string TFakeBcd::Snapshot() const
{
    return Listing(true);
}

// The loader's menu: each "title" line at a line start opens an entry that
// runs to the next one.
static std::vector<std::size_t> TitleStarts(const std::string& bytes)
{
    std::vector<std::size_t> starts;
    // Matching "\ntitle " means a title on the file's very first line is not counted. Each start
    // is the offset just past the newline, at the "t".
    for (std::size_t at = bytes.find("\ntitle "); at != std::string::npos;
         at = bytes.find("\ntitle ", at + 1))
        starts.push_back(at + 1);
    return starts;
}

bool TFakeGrub::InstallMbr(int disk, const std::string& bootFile, const std::string& saveFile,
                           const std::string& hotKey, std::uint8_t timeout)
{
    // Recorded before the failure check, so failed attempts are also visible. Disk 0, boot file
    // "g", empty save file, "F11" and 5 give "0 g [] F11 5".
    Installs.push_back(std::to_string(disk) + " " + bootFile + " [" + saveFile + "] " + hotKey + " " +
                       std::to_string(timeout));
    if (InstallFails)
        return false;
    Mbr = true;
    return true;
}

bool TFakeGrub::RestoreMbr(int disk, const std::string& saveFile)
{
    // Succeeds only for disk 0 with an empty save file, matching IsMbrInstalled, which is true
    // only for disk 0.
    if (RestoreFails || disk != 0 || !saveFile.empty())
        return false;
    Mbr = false;
    return true;
}

bool TFakeGrub::DeleteMenuEntry(const std::string& file, std::uint8_t entry)
{
    std::string bytes;
    if (EditFails || !env_.ReadFile(file, bytes))
        return false;
    const std::vector<std::size_t> starts = TitleStarts(bytes);
    // Entries are numbered from 1. Entry 0 or a number past the title count fails without writing.
    if (entry == 0 || entry > starts.size())
        return false;
    const std::size_t from = starts[entry - 1];
    // The entry runs from its title line up to the next title line, or to the end of the file for
    // the last one. With titles at 10 and 40, entry 1 erases 30 bytes.
    const std::size_t to = entry < starts.size() ? starts[entry] : bytes.size();
    bytes.erase(from, to - from);
    return env_.WriteFile(file, bytes);
}

bool TFakeGrub::SetMenuPassword(const std::string& file, const std::string& password, std::uint8_t entry)
{
    std::string bytes;
    if (EditFails || !env_.ReadFile(file, bytes))
        return false;
    const std::vector<std::size_t> starts = TitleStarts(bytes);
    if (entry == 0 || entry > starts.size())
        return false;
    // The password line goes directly in front of the chosen entry's title line.
    bytes.insert(starts[entry - 1], "password=" + password + "\n");
    return env_.WriteFile(file, bytes);
}

bool TFakeIso::Make(bool grldr, const std::string& folder, const std::string& isoFile)
{
    if (Fails)
        return false;
    std::vector<std::string> files;
    ListFiles(env_, folder, "*", files, false);
    // The first line shows which boot mode was asked for. Each listed file follows as its name
    // relative to folder, which drops the folder and one delimiter, then "=" and its contents.
    std::string listing = grldr ? "grldr-booting\n" : "cd-boot-sector\n";
    for (const std::string& file : files) {
        std::string bytes;
        env_.ReadFile(file, bytes);
        listing += file.substr(folder.size() + 1) + "=" + bytes + "\n";
    }
    return env_.WriteFile(isoFile, listing);
}

// Upper-cased and without a trailing delimiter, so "C:\a\" and "c:\A" share one record.
static std::string Key(const std::string& path)
{
    return Upper(ExcludeTrailingDelimiter(path));
}

bool TMachineEnv::SetAttributes(const std::string& path, std::uint32_t attributes)
{
    if (!FileExists(path) && !DirectoryExists(ExcludeTrailingDelimiter(path)))
        return false;
    // The path must exist as a file or a folder. kAttrNormal is stored as 0, the same value
    // Attribute gives for a path with no record.
    Attributes[Key(path)] = attributes == kAttrNormal ? 0 : attributes;
    return true;
}

std::uint32_t TMachineEnv::Attribute(const std::string& path) const
{
    const auto found = Attributes.find(Key(path));
    return found == Attributes.end() ? 0 : found->second;
}

// Compares whole keys, not prefixes. A held file blocks its own deletion here, and DeleteTree
// checks every item in the tree against it.
bool TMachineEnv::IsHeld(const std::string& path) const
{
    return std::any_of(Held.begin(), Held.end(),
                       [&](const std::string& held) { return Key(held) == Key(path); });
}

bool TMachineEnv::RemoveEmptyFolder(const std::string& folder)
{
    std::vector<TDirEntry> entries;
    // Refuses when the read-only bit is set, when the folder cannot be listed, or when it has any
    // entry. The result is whether the folder is gone afterwards.
    if (Attribute(folder) & kAttrReadOnly || !ListDirectory(folder, "*", entries) || !entries.empty())
        return false;
    TFakeAppEnvironment::DeleteTree(folder);
    Attributes.erase(Key(folder));
    return !DirectoryExists(folder);
}

// Refuses a read-only or held file. The attribute record is dropped before the base class deletes
// the file.
bool TMachineEnv::RemoveFile(const std::string& file)
{
    if (Attribute(file) & kAttrReadOnly || IsHeld(file))
        return false;
    Attributes.erase(Key(file));
    return TFakeAppEnvironment::RemoveFile(file);
}

void TMachineEnv::DeleteTree(const std::string& folder)
{
    // The system's tree delete stops at the first read-only item.
    std::vector<std::string> entries;
    // Collects the whole tree plus the folder itself, so the checks below also cover the top
    // folder.
    ListFiles(*this, ExcludeTrailingDelimiter(folder), "*", entries, true);
    entries.push_back(ExcludeTrailingDelimiter(folder));
    // Everything is checked before anything is removed. One read-only or held item leaves the
    // whole tree and its attribute records in place.
    for (const std::string& entry : entries)
        if (Attribute(entry) & kAttrReadOnly || IsHeld(entry))
            return;
    for (const std::string& entry : entries)
        Attributes.erase(Key(entry));
    TFakeAppEnvironment::DeleteTree(folder);
}
