// Stand-in bcdedit: a store is a file that starts with "regf" (so the adapter
// takes it for a hive) followed by a small text model:
//
//   regf
//   warn=1                 optional: every change prints a warning line
//                          before its confirmation (two lines of output)
//   [{id}] <heading>       one entry, then its elements in listing order
//   description=Windows Boot Manager
//   device=partition=C:
//
// Without /store the system store is the one on the virtual machine's system
// partition (an active partition or an EFI system partition of a disk that is
// not on USB: Boot\BCD or EFI\Microsoft\Boot\BCD of its volume), when that
// file exists; otherwise <state folder>/bcd-system. Answers are bcdedit's
// English ones: one-line confirmations, two-line errors, and the listing (a
// blank line, then per entry its heading, a dashes line and the elements in 24
// columns, entries separated by blank lines).
//
// Identifiers: an entry stored as "{bootmgr}" or "{current}" is listed under
// that name. In the system store "{current}" is the running system's loader,
// the default entry, when it is not that, is listed as "{default}", element
// values that name entries (default, displayorder) are shown the same way, and
// "/v" lists every identifier as its GUID (in a store file only {bootmgr} has
// one). Elements named "custom:<hex>" are listed only by "/v", as
// bcdedit names some elements only in one of its forms. Commands accept an
// entry by any of its names. The stick's fault "bcdedit.fail" fails the next
// command.
#include "StandIns.h"

#include "platform/DiskIo.h"
#include "support/VirtualStick.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include "base/Utf.h"

#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kOk = "The operation completed successfully.";
constexpr const char* kBootManagerGuid = "{9dea862c-5cdd-4e70-acc1-f32b344d4795}";
// The running system's loader entry as "/v" lists it.
constexpr const char* kCurrentGuid = "{6f3c2a10-4d2e-4b7a-9c51-0e8d7a3b2c11}";

fs::path U8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct TEntry {
    std::string Id;
    std::string Heading;
    std::vector<std::pair<std::string, std::string>> Elements;

    std::string* Find(const std::string& name)
    {
        for (auto& [n, v] : Elements)
            if (Lower(n) == Lower(name))
                return &v;
        return nullptr;
    }
    void Set(const std::string& name, const std::string& value)
    {
        if (std::string* v = Find(name))
            *v = value;
        else
            Elements.emplace_back(name, value);
    }
};

struct TStore {
    bool Warn = false;
    // The system's own store: only there do {current} and {default} stand for entries.
    bool System = false;
    std::vector<TEntry> Entries;

    // The GUID of a stored identifier.
    std::string Guid(const std::string& id) const
    {
        const std::string lower = Lower(id);
        return lower == "{bootmgr}" ? kBootManagerGuid : lower == "{current}" && System ? kCurrentGuid : id;
    }
    TEntry* Find(const std::string& id)
    {
        if (System && Lower(id) == "{default}") {
            TEntry* manager = FindStored("{bootmgr}");
            const std::string* value = manager ? manager->Find("default") : nullptr;
            return value && Lower(*value) != "{default}" ? Find(*value) : nullptr;
        }
        return FindStored(id);
    }
    TEntry* FindStored(const std::string& id)
    {
        for (auto& e : Entries)
            if (Lower(e.Id) == Lower(id) || Lower(Guid(e.Id)) == Lower(id))
                return &e;
        return nullptr;
    }
    // How a listing names the entry id: its GUID with "/v", else its
    // well-known name when it has one.
    std::string Shown(const std::string& id, bool verbose)
    {
        TEntry* e = Find(id);
        if (!e)
            return id;
        if (verbose)
            return Guid(e->Id);
        const std::string lower = Lower(e->Id);
        if (lower == "{bootmgr}" || lower == "{current}")
            return lower;
        return System && e == Find("{default}") ? "{default}" : e->Id;
    }
    TEntry& BootManager()
    {
        if (TEntry* e = Find("{bootmgr}"))
            return *e;
        Entries.insert(Entries.begin(), {"{bootmgr}", "Windows Boot Manager", {}});
        return Entries.front();
    }
};

bool Load(const std::string& file, TStore& store)
{
    std::ifstream in(U8(file), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line.compare(0, 4, "regf") != 0)
        return false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos)
                return false;
            const std::string heading = close + 2 <= line.size() ? line.substr(close + 2) : std::string();
            store.Entries.push_back({line.substr(1, close - 1), heading, {}});
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            return false;
        const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
        if (store.Entries.empty() && name == "warn")
            store.Warn = value == "1";
        else if (!store.Entries.empty())
            store.Entries.back().Elements.emplace_back(name, value);
    }
    return true;
}

bool Save(const std::string& file, const TStore& store)
{
    std::ofstream out(U8(file), std::ios::binary | std::ios::trunc);
    out << "regf\n";
    if (store.Warn)
        out << "warn=1\n";
    for (const auto& e : store.Entries) {
        out << "[" << e.Id << "] " << e.Heading << "\n";
        for (const auto& [n, v] : e.Elements)
            out << n << "=" << v << "\n";
    }
    return static_cast<bool>(out);
}

std::string Listing(TStore& store, bool all, bool verbose)
{
    std::string text = "\r\n";
    const std::string* order = store.BootManager().Find("displayorder");
    for (auto& e : store.Entries) {
        const bool shown =
            all || e.Id == "{bootmgr}" || (order && Lower(*order).find(Lower(e.Id)) != std::string::npos);
        if (!shown)
            continue;
        if (text.size() > 2)
            text += "\r\n";
        text += e.Heading + "\r\n" + std::string(e.Heading.size(), '-') + "\r\n";
        const std::string id = store.Shown(e.Id, verbose);
        auto row = [&text](const std::string& name, const std::string& value) {
            std::string padded = name;
            padded.resize(std::max<size_t>(24, name.size() + 1), ' ');
            text += padded + value + "\r\n";
        };
        row("identifier", id);
        for (const auto& [n, v] : e.Elements) {
            // Lists show one identifier per line, the name on the first only.
            std::stringstream items(v);
            std::string item;
            bool first = true;
            if (n.starts_with("custom:") && !verbose)
                continue;
            if (n == "displayorder") {
                while (std::getline(items, item, ',')) {
                    row(first ? n : "", store.Shown(item, verbose));
                    first = false;
                }
            } else if (n == "default") {
                row(n, store.Shown(v, verbose));
            } else {
                row(n, v);
            }
        }
    }
    return text;
}

std::string NewGuid(TStore& store)
{
    for (unsigned n = static_cast<unsigned>(store.Entries.size()) + 1;; ++n) {
        char id[64];
        std::snprintf(id, sizeof id, "{%08x-0000-4000-8000-%012x}", 0x5eed0000u + n, n);
        if (!store.Find(id))
            return id;
    }
}

struct TAnswer {
    int Code = 0;
    std::string Text;
};

TAnswer Error(const std::string& first, const std::string& second)
{
    return {1, first + "\r\n" + second + "\r\n"};
}

// The confirmation of a change, with the warning first when the store asks for one.
TAnswer Done(const TStore& store, const std::string& confirmation = kOk)
{
    std::string text;
    if (store.Warn)
        text = "Warning: The requested element is not supported on this platform.\r\n";
    return {0, text + confirmation + "\r\n"};
}

TAnswer Command(const std::vector<std::string>& a, TStore& store, bool& changed, std::string& exportTo)
{
    const auto arg = [&a](size_t i) { return i < a.size() ? a[i] : std::string(); };
    const std::string verb = a.empty() ? "/enum" : Lower(a[0]);
    const auto entryError = [] {
        return Error("An error occurred while attempting to reference the specified entry.",
                     "The system cannot find the file specified.");
    };
    if (verb == "/enum" || verb == "/v") {
        bool all = false, verbose = false;
        for (const auto& word : a) {
            all = all || Lower(word) == "all";
            verbose = verbose || Lower(word) == "/v";
        }
        return {0, Listing(store, all, verbose)};
    }
    changed = true;
    if (verb == "/copy") {
        TEntry* source = store.Find(arg(1));
        if (!source)
            return entryError();
        if (Lower(arg(2)) != "/d" || a.size() != 4)
            return Error("The parameter is incorrect.", "Run \"bcdedit /?\" for command line assistance.");
        TEntry copy = *source;
        copy.Id = NewGuid(store);
        copy.Set("description", arg(3));
        store.Entries.push_back(copy);
        return Done(store, "The entry was successfully copied to " + copy.Id + ".");
    }
    if (verb == "/create") {
        TEntry entry;
        std::string application;
        bool device = false;
        for (size_t i = 1; i < a.size(); ++i) {
            const std::string word = Lower(a[i]);
            if (word == "/d" && i + 1 < a.size())
                entry.Set("description", a[++i]);
            else if (word == "/application" && i + 1 < a.size())
                application = Lower(a[++i]);
            else if (word == "/device")
                device = true;
            else if (i == 1 && word.size() > 2 && word.front() == '{' && word.back() == '}')
                entry.Id = a[i];
            else
                return Error("The parameter is incorrect.",
                             "Run \"bcdedit /?\" for command line assistance.");
        }
        if (application.empty() && !device && entry.Id.empty())
            return Error("The parameter is incorrect.", "Run \"bcdedit /?\" for command line assistance.");
        if (!entry.Id.empty() && store.Find(entry.Id))
            return Error("An error occurred while attempting to create the specified entry.",
                         "The object already exists.");
        if (entry.Id.empty())
            entry.Id = NewGuid(store);
        entry.Heading = application == "osloader"     ? "Windows Boot Loader"
                        : application == "bootsector" ? "Real-mode Boot Sector"
                        : !application.empty()        ? "Application"
                                                      : "Device options";
        store.Entries.push_back(entry);
        return Done(store, "The entry " + entry.Id + " was successfully created.");
    }
    if (verb == "/timeout" && a.size() == 2) {
        store.BootManager().Set("timeout", arg(1));
        return Done(store);
    }
    if (verb == "/export" && a.size() == 2) {
        changed = false;
        exportTo = arg(1);
        return Done(store);
    }
    TEntry* entry = store.Find(arg(1));
    if (!entry)
        return entryError();
    if (verb == "/default" && a.size() == 2) {
        store.BootManager().Set("default", entry->Id);
        return Done(store);
    }
    if (verb == "/delete" && a.size() == 2) {
        const std::string id = entry->Id;
        // As bcdedit does, the entry also leaves the boot manager's display
        // order and default.
        const auto names = [&store, &id](const std::string& value) {
            return Lower(value) == Lower(id) || Lower(value) == Lower(store.Guid(id));
        };
        if (TEntry* manager = store.FindStored("{bootmgr}")) {
            if (std::string* order = manager->Find("displayorder")) {
                std::stringstream items(*order);
                std::string item, kept;
                while (std::getline(items, item, ','))
                    if (!names(item))
                        kept += (kept.empty() ? "" : ",") + item;
                *order = kept;
            }
            std::erase_if(manager->Elements, [&](const auto& nv) {
                return (Lower(nv.first) == "default" && names(nv.second)) ||
                       (Lower(nv.first) == "displayorder" && nv.second.empty());
            });
        }
        std::erase_if(store.Entries, [&id](const TEntry& e) { return e.Id == id; });
        return Done(store);
    }
    if (verb == "/deletevalue" && a.size() == 3) {
        const auto before = entry->Elements.size();
        std::erase_if(entry->Elements, [&](const auto& nv) { return Lower(nv.first) == Lower(a[2]); });
        if (entry->Elements.size() == before)
            return Error("An error occurred while attempting to delete the specified data element.",
                         "Element not found.");
        return Done(store);
    }
    if (verb == "/set" && a.size() == 4) {
        entry->Set(Lower(a[2]), a[3]);
        return Done(store);
    }
    if (verb == "/displayorder" && a.size() == 3 && Lower(a[2]) == "/addlast") {
        TEntry& manager = store.BootManager();
        std::string order = manager.Find("displayorder") ? *manager.Find("displayorder") : std::string();
        manager.Set("displayorder", order.empty() ? entry->Id : order + "," + entry->Id);
        return Done(store);
    }
    changed = false;
    return Error("The parameter is incorrect.", "Run \"bcdedit /?\" for command line assistance.");
}

} // namespace

namespace {

// The store file of the virtual machine's system partition, when there is one.
std::string SystemPartitionStore(const std::string& stateFolder)
{
    std::error_code error;
    if (!fs::is_regular_file(U8(stateFolder + "/state.txt"), error))
        return {};
    const TVirtualStick stick(stateFolder);
    const TStickState state = stick.Load();
    for (const auto& disk : state.Disks) {
        if (disk.BusType == kBusTypeUsb)
            continue;
        for (const auto& p : disk.Partitions) {
            const bool esp = Lower(p.GptType) == Lower(kGptEsp);
            if (p.Volume == 0 || !(esp || (disk.Style == 0 && p.Active)))
                continue;
            const std::string file =
                stick.VolumeFolder(p.Volume) + (esp ? "/EFI/Microsoft/Boot/BCD" : "/Boot/BCD");
            if (fs::is_regular_file(U8(file), error))
                return file;
        }
    }
    return {};
}

bool Failing(const std::string& stateFolder)
{
    std::error_code error;
    if (!fs::is_regular_file(U8(stateFolder + "/state.txt"), error))
        return false;
    return TVirtualStick(stateFolder).Update([](TStickState& state) { return state.Fail("bcdedit.fail"); });
}

} // namespace

int StandInBcdedit(const std::vector<std::string>& arguments, TStandInRun& run)
{
    std::vector<std::string> a = arguments;
    std::string file = SystemPartitionStore(run.StateFolder);
    if (file.empty())
        file = run.StateFolder + "/bcd-system";
    if (a.size() >= 2 && Lower(a[0]) == "/store") {
        file = run.HostPath(a[1]);
        a.erase(a.begin(), a.begin() + 2);
    }
    TStore store;
    store.System = arguments.size() < 2 || Lower(arguments[0]) != "/store";
    if (!Load(file, store)) {
        run.Output = "The boot configuration data store could not be opened.\r\n"
                     "The system cannot find the file specified.\r\n";
        return 1;
    }
    bool changed = false;
    std::string exportTo;
    const TAnswer answer =
        Failing(run.StateFolder)
            ? Error("An error occurred while attempting to access the boot configuration data.",
                    "Access is denied.")
            : Command(a, store, changed, exportTo);
    run.Output = answer.Text;
#ifdef _WIN32
    // bcdedit prints in the ANSI code page, as the adapter's runner reads it.
    const std::u16string wide = Utf8ToUtf16(run.Output);
    const int size = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(wide.c_str()),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(wide.c_str()),
                            static_cast<int>(wide.size()), ansi.data(), size, nullptr, nullptr);
    run.Output = ansi;
#endif
    if (answer.Code == 0 && changed)
        Save(file, store);
    if (answer.Code == 0 && !exportTo.empty())
        Save(run.HostPath(exportTo), store);
    return answer.Code;
}
