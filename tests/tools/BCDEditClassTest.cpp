#include "tools/BCDEditClass.h"

#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "platform/FsRedirection.h"
#include "support/DrivesWithC.h"
#include "support/FakeDiskIo.h"
#include "support/FakeRegistry.h"
#include "support/FakeShellFiles.h"
#include "support/FakeSystem.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"
#include "support/standins/StandInLauncher.h"
#include "tools/ToolFixture.h"
#include "tools/ToolText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Every command line starts with the quoted tool path. A non-empty store adds kStorePart, while an
// empty store means the system store and adds nothing.
const std::string kExe = "\"C:\\Tools\\Data\\Bin\\bcdedit.exe\"";
const std::string kStore = "C:\\Stores\\usb bcd";
const std::string kStorePart = " /store \"C:\\Stores\\usb bcd\"";
// The single confirmation line of a change; queueing it makes a call succeed.
constexpr const char* kDone = "The operation completed successfully.\r\n";

// Records whether redirection is off right now, so a launch hook can read it during the run;
// Disable always reports success.
struct TRedirectionSwitch : IFsRedirection {
    bool Disable() override { return Off = true; }
    void Revert() override { Off = false; }
    bool Off = false;
};

// The adapter on a scripted launcher: the command lines it builds and how it
// judges what bcdedit printed.
class BcdEdit : public testing::Test, public TToolFixture {
protected:
    BcdEdit()
    {
        env.Put(Bin("bcdedit.exe"), "the tool bcdedit.exe");
        config->RecordFileHash(Bin("bcdedit.exe"));
        // The length 12 is given so that the embedded zero bytes are kept; the file starts with
        // the hive signature, while notes.txt is a plain text file for the store check.
        env.Put(kStore, std::string("regf\0\0\0\1hive", 12));
        env.Put("C:\\Stores\\notes.txt", "regular text");
    }
    // Queues one answer, output and exit code, for the next run.
    void Reply(const std::string& output, std::uint32_t code = 0)
    {
        launcher.Script.push_back({output, code});
    }

    TFakeSystemInfo system;
    TFakeRegistry registry;
    TRedirectionSwitch redirection;
    // No disk manager or disk io is passed here, unlike TBcdMachine's adapter.
    TBCDEditClass bcd{runner, *config, system, &registry, &redirection, nullptr, nullptr};
};

// Each case clears Calls, makes one call and expects exactly one captured run with that command
// line. Descriptions go quoted after /d, and a GUID created without an application gets /device
// while a well-known name does not. A plain listing of a store adds no switch, while queries list
// with /enum all.
TEST_F(BcdEdit, CommandLines)
{
    std::string id, text;
    const struct {
        const char* label;
        std::function<void()> call;
        std::string commandLine;
    } cases[] = {
        {"copy", [&] { bcd.CopyEntry(kStore, "{current}", id, "Veltra PE 工具"); },
         kExe + kStorePart + " /copy {current} /d \"Veltra PE 工具\""},
        {"create with id, description and application",
         [&] {
             id = "{7cee14a4-ccd5-4613-8960-c9eb5193cf2b}";
             bcd.CreateEntry("", id, "osloader", "PE");
         },
         kExe + " /create {7cee14a4-ccd5-4613-8960-c9eb5193cf2b} /d \"PE\" /application osloader"},
        {"create a GUID without application is a device entry",
         [&] {
             id = "{AE5534E0-A924-466C-36B8-758539A3EE3A}";
             bcd.CreateEntry(kStore, id, "", "");
         },
         kExe + kStorePart + " /create {AE5534E0-A924-466C-36B8-758539A3EE3A} /device"},
        {"create a well-known id without application is not",
         [&] {
             id = "{ramdiskoptions}";
             bcd.CreateEntry(kStore, id, "", "Ramdisk");
         },
         kExe + kStorePart + " /create {ramdiskoptions} /d \"Ramdisk\""},
        {"create with application only",
         [&] {
             id.clear();
             bcd.CreateEntry("", id, "bootsector", "");
         },
         kExe + " /create /application bootsector"},
        {"default", [&] { bcd.SetDefault(kStore, "{default}"); }, kExe + kStorePart + " /default {default}"},
        {"delete", [&] { bcd.DeleteEntry("", "{x-y}"); }, kExe + " /delete {x-y}"},
        {"delete value", [&] { bcd.DeleteValue(kStore, "{bootmgr}", "timeout"); },
         kExe + kStorePart + " /deletevalue {bootmgr} timeout"},
        {"set", [&] { bcd.SetValue(kStore, "{x}", "ramdisk=[boot]\\boot\\a b.wim,{y}", "device"); },
         kExe + kStorePart + " /set {x} device \"ramdisk=[boot]\\boot\\a b.wim,{y}\""},
        {"display order", [&] { bcd.AddToDisplayOrder("", "{x}"); }, kExe + " /displayorder {x} /addlast"},
        {"timeout", [&] { bcd.SetTimeout(kStore, 5); }, kExe + kStorePart + " /timeout 5"},
        {"export the system store", [&] { bcd.ExportStore("C:\\Temp\\BCD backup"); },
         kExe + " /export \"C:\\Temp\\BCD backup\""},
        {"listing", [&] { bcd.Enumerate(kStore, false, false, text); }, kExe + kStorePart},
        {"listing of all, verbose", [&] { bcd.Enumerate("", true, true, text); }, kExe + " /enum all /v"},
        {"queries list all entries", [&] { bcd.GetDevice(kStore, "{x}", false); },
         kExe + kStorePart + " /enum all"},
        {"existence is asked verbosely", [&] { bcd.EntryExists("", "{x}"); }, kExe + " /enum all /v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launcher.Calls.clear();
        c.call();
        ASSERT_EQ(launcher.Calls.size(), 1u);
        EXPECT_EQ(launcher.Calls[0].CommandLine, c.commandLine);
        EXPECT_TRUE(launcher.Calls[0].Captured);
    }
}

// A change succeeds only when its output, with surrounding blank lines and blanks trimmed, is
// exactly one line, and copy and create take the new id from that line. Any second line, such as a
// warning, fails the call, with the last line as LastError. Empty output gives kBcdNoOutput, a
// line without an id gives kBcdNoIdentifier plus the line, and a failed launch gives its own
// message.
TEST_F(BcdEdit, OneLineRuleAndNewIdentifiers)
{
    const struct {
        const char* label;
        std::string output;
        bool ranOk;
        bool ok;
        std::string id;
        std::string error;
    } cases[] = {
        {"confirmation with the new id", "The entry was successfully copied to {abc-1}.\r\n", true, true,
         "{abc-1}", ""},
        {"blank lines around one line", "\r\n  The entry {def} was successfully created.  \r\n\r\n", true,
         true, "{def}", ""},
        {"warning, then the confirmation",
         "Warning: odd element.\r\nThe entry was successfully copied to {a}.\r\n", true, false, "",
         "The entry was successfully copied to {a}."},
        {"no output", "", true, false, "", kBcdNoOutput},
        {"one line without an identifier", "The operation completed successfully.\r\n", true, false, "",
         std::string(kBcdNoIdentifier) + ": The operation completed successfully."},
        {"the run failed", "", false, false, "", "bcdedit could not be run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The third field false means the launch itself failed.
        launcher.Script.push_back({c.output, 0, c.ranOk});
        bcd.LastError.clear();
        // The "stale" value shows that the out id is emptied on every failure.
        std::string id = "stale";
        EXPECT_EQ(bcd.CopyEntry(kStore, "{current}", id, "x"), c.ok);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(bcd.LastError, c.error);
    }

    Reply("Warning: the element is deprecated.\r\nThe operation completed successfully.\r\n");
    EXPECT_FALSE(bcd.SetTimeout("", 3)) << "a warning line makes a change fail";
    EXPECT_EQ(bcd.LastError, "The operation completed successfully.");
    Reply(kDone);
    EXPECT_TRUE(bcd.SetTimeout("", 3));

    // A create with a given id keeps it when the confirmation names it.
    std::string id = "{given}";
    Reply("The entry {given} was successfully created.\r\n");
    EXPECT_TRUE(bcd.CreateEntry("", id, "osloader", "PE"));
    EXPECT_EQ(id, "{given}");
}

// A missing path, a text file and a folder are each refused with kBcdNotAHive plus the path, and
// the listing text is emptied; Calls stays empty, so none of them reaches bcdedit.
TEST_F(BcdEdit, StoreThatIsNotAHiveFailsInsteadOfTouchingTheSystemStore)
{
    for (const std::string store : {"C:\\Stores\\missing", "C:\\Stores\\notes.txt", "C:\\Stores"}) {
        SCOPED_TRACE(store);
        EXPECT_FALSE(bcd.SetDefault(store, "{x}"));
        EXPECT_EQ(bcd.LastError, std::string(kBcdNotAHive) + ": " + store);
        std::string text = "old";
        EXPECT_FALSE(bcd.Enumerate(store, true, false, text));
        EXPECT_EQ(text, "");
    }
    EXPECT_TRUE(launcher.Calls.empty());
}

// Each value that ends up on the command line is refused with kBcdBadArgument if it holds a quote
// or a control character. Identifiers and element names go unquoted, so a blank is refused there
// too; otherwise "a\" /store \"x" would close the quotes and add a switch. No case runs bcdedit.
TEST_F(BcdEdit, QuotesAndControlCharactersAreRefusedBeforeAnyRun)
{
    std::string id;
    const struct {
        const char* label;
        std::function<bool()> call;
    } cases[] = {
        {"quote in a copy's description",
         [&] { return bcd.CopyEntry(kStore, "{current}", id, "a\" /store \"x"); }},
        {"line break in a created description",
         [&] { return bcd.CreateEntry(kStore, id, "osloader", "PE\r\n"); }},
        {"quote in a value", [&] { return bcd.SetValue(kStore, "{x}", "C:\\a\"b", "path"); }},
        {"tab in a value", [&] { return bcd.SetValue(kStore, "{x}", "a\tb", "path"); }},
        {"blank in an identifier", [&] { return bcd.DeleteEntry(kStore, "{x} /f"); }},
        {"blank in an element name", [&] { return bcd.DeleteValue(kStore, "{x}", "path /f"); }},
        {"quote in an export file", [&] { return bcd.ExportStore("C:\\a\"b"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bcd.LastError.clear();
        EXPECT_FALSE(c.call());
        EXPECT_EQ(bcd.LastError, kBcdBadArgument);
    }
    EXPECT_TRUE(launcher.Calls.empty());
}

// The first run passes. After Damage the file's recorded hash no longer matches, so the second
// call fails with kFileVerifyError without a launch: the hash is checked before each run, not only
// when the adapter is built.
TEST_F(BcdEdit, TheComponentCopyIsVerifiedBeforeEveryRun)
{
    EXPECT_FALSE(bcd.SystemCopy);
    EXPECT_EQ(bcd.ExePath, Bin("bcdedit.exe"));
    Reply(kDone);
    EXPECT_TRUE(bcd.SetTimeout("", 1));
    Damage("bcdedit.exe");
    EXPECT_FALSE(bcd.SetTimeout("", 1));
    EXPECT_EQ(bcd.LastError, kFileVerifyError);
    EXPECT_EQ(launcher.Calls.size(), 1u);
}

// With the system's own copy present, a newly built adapter uses it in place and never looks at
// the damaged component copy. Under WOW64 a 32-bit process asking for system32 is redirected, so
// redirection must be off during the run; the hook reads the switch while the run is going.
TEST_F(BcdEdit, TheSystemsOwnCopyRunsInPlaceWithRedirectionOffUnderWow64)
{
    env.Put("C:\\Windows\\system32\\bcdedit.exe", "the system's bcdedit");
    Damage("bcdedit.exe"); // the component copy is not used at all
    for (const bool wow64 : {true, false}) {
        SCOPED_TRACE(wow64);
        system.Wow64 = wow64;
        TBCDEditClass own(runner, *config, system, &registry, &redirection, nullptr, nullptr);
        EXPECT_TRUE(own.SystemCopy);
        EXPECT_EQ(own.ExePath, "C:\\Windows\\system32\\bcdedit.exe");
        bool offDuringRun = false;
        // The last field is called during the run.
        launcher.Script.push_back({kDone, 0, true, false, [&] { offDuringRun = redirection.Off; }});
        launcher.Calls.clear();
        EXPECT_TRUE(own.SetTimeout("", 2));
        ASSERT_EQ(launcher.Calls.size(), 1u);
        EXPECT_EQ(launcher.Calls[0].CommandLine, "\"C:\\Windows\\system32\\bcdedit.exe\" /timeout 2");
        EXPECT_EQ(offDuringRun, wow64);
        EXPECT_FALSE(redirection.Off) << "switched back on after the run";
    }
}

// A listing in bcdedit's layout, with a device options entry whose ramdisk
// device carries brackets and a GUID.
const char* const kListing =
    "\r\n"
    "Windows Boot Manager\r\n"
    "--------------------\r\n"
    "identifier              {bootmgr}\r\n"
    "device                  partition=C:\r\n"
    "description             Windows Boot Manager\r\n"
    "displayorder            {current}\r\n"
    "                        {e2f00ef7-af5f-48d4-99a2-7b1c6f57e63d}\r\n"
    "\r\n"
    "Windows Boot Loader\r\n"
    "-------------------\r\n"
    "identifier              {current}\r\n"
    "device                  partition=D:\r\n"
    "path                    \\windows\\system32\\winload.exe\r\n"
    "description             Windows 7\r\n"
    "\r\n"
    "Windows Boot Loader\r\n"
    "-------------------\r\n"
    "identifier              {E2F00EF7-AF5F-48D4-99A2-7B1C6F57E63D}\r\n"
    "device                  ramdisk=[boot]\\boot\\10PE64.wim,{AE5534E0-A924-466C-36B8-758539A3EE3A}\r\n"
    "description             Veltra PE\r\n"
    "\r\n"
    "Windows Boot Loader\r\n"
    "-------------------\r\n"
    "identifier              {orphan}\r\n"
    "\r\n"
    "description             Veltra PE 2\r\n";

// Identifiers match without regard to case, so the lower-case GUID finds the upper-case entry.
// "partition=C:" yields "C:", and a ramdisk device loses its brackets and the ",{GUID}" tail. A
// value comes only from the named entry's own block.
TEST(BcdListing, DeviceAndPathRules)
{
    const struct {
        const char* id;
        const char* name;
        const char* value;
    } cases[] = {
        {"{bootmgr}", "device", "C:"},
        {"{current}", "device", "D:"},
        {"{current}", "path", "\\windows\\system32\\winload.exe"},
        {"{e2f00ef7-af5f-48d4-99a2-7b1c6f57e63d}", "device", "boot\\boot\\10PE64.wim"},
        {"{bootmgr}", "path", ""},       // not in that entry, though the next one has it
        {"{orphan}", "description", ""}, // the blank line ends the entry
        {"{missing}", "device", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.name);
        EXPECT_EQ(ListingEntryValue(kListing, c.id, c.name), c.value);
    }
}

// Matching ignores case and surrounding blanks, and a GUID that appears only inside a device value
// is no identifier. A description must match whole ("Veltra" finds nothing), and the id is
// returned as printed.
TEST(BcdListing, IdentifiersAndDescriptions)
{
    EXPECT_TRUE(ListingHasIdentifier(kListing, "{CURRENT}"));
    EXPECT_TRUE(ListingHasIdentifier(kListing, " {e2f00ef7-af5f-48d4-99a2-7b1c6f57e63d} "));
    EXPECT_FALSE(ListingHasIdentifier(kListing, "{AE5534E0-A924-466C-36B8-758539A3EE3A}"));

    EXPECT_EQ(ListingIdByDescription(kListing, "veltra pe"), "{E2F00EF7-AF5F-48D4-99A2-7B1C6F57E63D}");
    EXPECT_EQ(ListingIdByDescription(kListing, "Windows 7"), "{current}");
    EXPECT_EQ(ListingIdByDescription(kListing, "Veltra PE 2"), "") << "no identifier above it in its block";
    EXPECT_EQ(ListingIdByDescription(kListing, "Veltra"), "");
}

// The adapter against the stand-in bcdedit in process, on a machine of
// virtual disks: the disk manager sees the system partitions, the stand-in
// edits the stores on their volumes.
struct TBcdMachine {
    TBcdMachine()
    {
        fixture.env.Put(fixture.Bin("bcdedit.exe"), "the tool bcdedit.exe");
        fixture.config->RecordFileHash(fixture.Bin("bcdedit.exe"));
    }

    // Disk 0: an MBR disk whose active partition (volume 1, no letter) holds
    // Boot\BCD; disk 1: a GPT disk with an EFI system partition (volume 3).
    void BuildMachine(const std::string& bootSector = "NTLDR is missing? no: BOOTMGR is compressed")
    {
        // The state is saved to the stick, then the fake disk io syncs from it, then the managers
        // read it, in that order, so they see the new layout.
        TStickState state;
        TStickDisk mbr = TVirtualStick::FixedDisk(0, 500ull << 30);
        auto& active = TVirtualStick::AddMbr(state, mbr, kMiB, 100 * kMiB, 0x07, "NTFS", "");
        active.Active = true;
        // The default sector text names BOOTMGR; the cases below show that a sector without it
        // ("NTLDR") makes UsesBcdStore answer false.
        active.BootSector = bootSector;
        TVirtualStick::AddMbr(state, mbr, 101 * kMiB, 100ll << 30, 0x07, "NTFS", "W:");
        state.Disks.push_back(mbr);
        TStickDisk gpt = TVirtualStick::FixedDisk(1, 256ull << 30, 1);
        TVirtualStick::AddGpt(state, gpt, kMiB, 100 * kMiB, kGptEsp, "FAT32", "");
        TVirtualStick::AddGpt(state, gpt, 101 * kMiB, 100ll << 30, kGptData, "NTFS", "X:");
        state.Disks.push_back(gpt);
        stick.Save(state);
        io.Sync();
        disks.Refresh();
        for (const auto& disk : disks.Snapshot())
            partitions.ReadDisk(disk.Number);
    }
    // A store file in the stand-in's format.
    void Store(const std::string& hostFile, const std::string& body)
    {
        std::filesystem::create_directories(std::filesystem::path(hostFile).parent_path());
        std::ofstream(hostFile, std::ios::binary) << "regf\n" << body;
    }
    std::string VolumeFile(std::uint32_t volume, const std::string& name)
    {
        return stick.VolumeFolder(volume) + "/" + name;
    }
    std::string SystemStore() { return stick.Folder() + "/bcd-system"; }
    // The store's boot manager lies on partition, and the running system's loader is loader.
    static std::string BootEntries(const std::string& partition, const std::string& loader)
    {
        // For example, BootEntries("C:", "winload.exe") gives a {bootmgr} entry on C: and a
        // {current} loader at \Windows\system32\winload.exe.
        return "[{bootmgr}] Windows Boot Manager\ndevice=partition=" + partition +
               "\n[{current}] Windows Boot Loader\ndevice=partition=C:\npath=\\Windows\\system32\\" + loader +
               "\n";
    }
    void LoadBcdHive()
    {
        // Makes the registry look as if the BCD hive is loaded under HKLM\BCD00000000, and sets an
        // InstallDate value.
        TRegistryValue name, date;
        name.Text = "BCD00000000";
        date.Integer = 1;
        registry.Set(TRegistryRoot::LocalMachine, "BCD00000000\\Description", "KeyName", TRegistryKind::Text,
                     name);
        registry.AddKey(TRegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
        registry.Set(TRegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                     "InstallDate", TRegistryKind::Integer, date);
    }
    std::optional<TDiskInfo> Disk(std::uint32_t n) { return disks.Items(n); }
    // A machine with one GPT disk whose EFI system partition is volume 1.
    void BuildGptOnly()
    {
        TStickState state;
        TStickDisk gpt = TVirtualStick::FixedDisk(0, 256ull << 30, 1);
        TVirtualStick::AddGpt(state, gpt, kMiB, 100 * kMiB, kGptEsp, "FAT32", "");
        state.Disks.push_back(gpt);
        stick.Save(state);
        io.Sync();
        disks.Refresh();
        partitions.ReadDisk(0);
    }

    // One MiB in bytes; 100ll << 30 is 100 GiB.
    static constexpr std::int64_t kMiB = 1 << 20;
    TTempFolder temp;
    TVirtualStick stick{temp.Path("stick")};
    TToolFixture fixture;
    TFakeDiskIo io{stick};
    TDrivesWithC drives{io};
    // Members are built in declaration order and each takes references to earlier ones (io to
    // stick, runner to launcher, disks to partitions), so this order must stay.
    TStandInLauncher launcher{stick.Folder()};
    TProcessRunner runner{launcher, fixture.env};
    TFakeSystemInfo system;
    TFakeShellFiles shell;
    TFakeRegistry registry;
    TPartitionManager partitions{io, drives, runner, system, nullptr};
    TDiskManager disks{io, partitions, drives, system, shell};
    TBCDEditClass bcd{runner, *fixture.config, system, &registry, nullptr, &disks, &io};
};

class BcdMachine : public testing::Test, public TBcdMachine {};

TEST_F(BcdMachine, EditsAStoreThroughTheStandIn)
{
    BuildMachine();
    const std::string host = VolumeFile(2, "Boot/BCD");
    Store(host, BootEntries("C:", "winload.exe"));
    const std::string store = "W:\\Boot\\BCD";

    std::string loader;
    ASSERT_TRUE(bcd.CopyEntry(store, "{current}", loader, "Veltra 工具箱")) << bcd.LastError;
    EXPECT_EQ(loader.front(), '{');
    ASSERT_TRUE(bcd.SetValue(
        store, loader, "ramdisk=[boot]\\boot\\10PE64.wim,{AE5534E0-A924-466C-36B8-758539A3EE3A}", "device"));
    EXPECT_EQ(bcd.GetDevice(store, loader, false), "boot\\boot\\10PE64.wim");
    EXPECT_EQ(bcd.FindIdByDescription(store, "veltra 工具箱"), loader);
    EXPECT_TRUE(bcd.EntryExists(store, loader));
    std::string options = "{AE5534E0-A924-466C-36B8-758539A3EE3A}";
    ASSERT_TRUE(bcd.CreateEntry(store, options, "", "")) << bcd.LastError;
    EXPECT_FALSE(bcd.CreateEntry(store, options, "", "")) << "it exists now";
    EXPECT_EQ(bcd.LastError, "The object already exists.");

    std::string second;
    ASSERT_TRUE(bcd.CopyEntry(store, "{current}", second, "Veltra 工具箱"));
    EXPECT_TRUE(bcd.DeleteByDescription(store, "Veltra 工具箱"));
    EXPECT_EQ(bcd.FindIdByDescription(store, "Veltra 工具箱"), "");
    EXPECT_FALSE(bcd.EntryExists(store, second));
    EXPECT_TRUE(bcd.EntryExists(store, "{current}"));
    EXPECT_TRUE(bcd.DeleteByDescription(store, "nothing like it")) << "nothing to delete";

    EXPECT_FALSE(bcd.DeleteEntry(store, "{missing}"));
    EXPECT_EQ(bcd.LastError, "The system cannot find the file specified.");

    Store(host, "warn=1\n" + BootEntries("C:", "winload.exe"));
    EXPECT_FALSE(bcd.SetTimeout(store, 5)) << "the warning makes two lines";
    EXPECT_EQ(bcd.LastError, "The operation completed successfully.");
}

// Each case builds a fresh machine, applies its setup and checks the answer, which disk is marked
// SystemDisk and that disk's BootStyle. With the hive loaded, the system store's {bootmgr} device
// (volume 3) picks disk 1, and the loader's extension sets the style (.efi GPT, .exe MBR), even on
// a GPT disk. Before Vista or inside PE (MiniNT key), the active MBR partition's sector and its
// Boot\BCD decide, giving disk 0 with MBR style.
TEST_F(BcdMachine, UsesBcdStoreBranches)
{
    const struct {
        const char* label;
        std::function<void(TBcdMachine&)> set;
        bool uses;
        int markedDisk; // -1: none
        std::uint32_t bootStyle;
    } cases[] = {
        {"the loaded hive names the system store's boot manager",
         [](TBcdMachine& m) {
             m.LoadBcdHive();
             m.Store(m.SystemStore(), BootEntries("\\Device\\HarddiskVolume3", "winload.efi"));
         },
         true, 1, kStyleGpt},
        {"loaded hive with a BIOS loader on a GPT disk's partition",
         [](TBcdMachine& m) {
             m.LoadBcdHive();
             m.Store(m.SystemStore(), BootEntries("\\Device\\HarddiskVolume3", "winload.exe"));
         },
         true, 1, kStyleMbr},
        {"before Vista the hive is not asked: the MBR sector and Boot\\BCD decide",
         [](TBcdMachine& m) {
             m.LoadBcdHive();
             m.system.Version = {.Major = 5, .Minor = 1};
             m.Store(m.VolumeFile(1, "Boot/BCD"), BootEntries("\\Device\\HarddiskVolume1", "winload.exe"));
         },
         true, 0, kStyleMbr},
        {"inside PE the hive is not asked either",
         [](TBcdMachine& m) {
             m.LoadBcdHive();
             m.registry.AddKey(TRegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\MiniNT");
             m.Store(m.VolumeFile(1, "Boot/BCD"), BootEntries("\\Device\\HarddiskVolume1", "winload.efi"));
         },
         true, 0, kStyleMbr}, // PE: the loader's extension is not asked
        {"MBR sector without bootmgr", [](TBcdMachine& m) { m.BuildMachine("NTLDR"); }, false, -1, 0},
        {"MBR sector fine, but no store", [](TBcdMachine&) {}, false, -1, 0},
        {"MBR sector unreadable: Boot\\BCD still decides",
         [](TBcdMachine& m) {
             m.BuildMachine("NTLDR");
             m.stick.Update([](TStickState& s) {
                 // The next volume read fails once, so the "NTLDR" sector cannot be read and
                 // Boot\BCD alone decides.
                 s.Faults["volread"] = 1;
                 return true;
             });
             m.Store(m.VolumeFile(1, "Boot/BCD"), BootEntries("\\Device\\HarddiskVolume1", "winload.exe"));
         },
         true, 0, kStyleMbr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TBcdMachine m;
        m.BuildMachine();
        c.set(m);
        EXPECT_EQ(m.bcd.UsesBcdStore(), c.uses);
        for (std::uint32_t n : {0u, 1u}) {
            SCOPED_TRACE(n);
            const auto disk = m.Disk(n);
            ASSERT_TRUE(disk);
            EXPECT_EQ(disk->SystemDisk, static_cast<int>(n) == c.markedDisk);
            if (disk->SystemDisk) {
                EXPECT_EQ(disk->BootStyle, c.bootStyle);
            }
        }
        EXPECT_TRUE(m.stick.Load().Devices.empty()) << "the temporary letter was given back";
    }
}

// The store at EFI\Microsoft\Boot\BCD on the EFI system partition makes the answer true with GPT
// style. After the store is deleted, asking again still gives true with no new runs, since the
// first answer is kept.
TEST_F(BcdMachine, GptSystemPartitionAnswersTrueAndTheAnswerIsKept)
{
    BuildGptOnly();
    Store(VolumeFile(1, "EFI/Microsoft/Boot/BCD"), BootEntries("\\Device\\HarddiskVolume1", "winload.efi"));

    EXPECT_TRUE(bcd.UsesBcdStore());
    EXPECT_TRUE(Disk(0)->SystemDisk);
    EXPECT_EQ(Disk(0)->BootStyle, kStyleGpt);
    const size_t runs = launcher.CommandLines.size();
    std::filesystem::remove(VolumeFile(1, "EFI/Microsoft/Boot/BCD"));
    EXPECT_TRUE(bcd.UsesBcdStore());
    EXPECT_EQ(launcher.CommandLines.size(), runs) << "asked once per run";
}

// Before asking, the first fixed disk's system partition (disk 0) counts. After UsesBcdStore marks
// disk 1, adding a stick and rebuilding every record keeps the mark and its GPT style, and so does
// a plain refresh. Changing disk 1's product makes it another disk under the same number, and the
// mark is dropped.
TEST_F(BcdMachine, TheBootDiskMarkSurvivesARefresh)
{
    BuildMachine();
    LoadBcdHive();
    Store(SystemStore(), BootEntries("\\Device\\HarddiskVolume3", "winload.efi"));
    // Unmarked, the first fixed disk's system partition would win.
    ASSERT_EQ(disks.SystemPartitionDisk(), 0u);
    ASSERT_TRUE(bcd.UsesBcdStore());
    ASSERT_EQ(disks.SystemPartitionDisk(), 1u);

    // A stick arrives: the list changes and every record is built anew.
    stick.Update([](TStickState& s) {
        s.Disks.push_back(TVirtualStick::Stick(2, 8ull << 30));
        return true;
    });
    EXPECT_TRUE(disks.RefreshAll());
    EXPECT_TRUE(Disk(1)->SystemDisk);
    EXPECT_EQ(Disk(1)->BootStyle, kStyleGpt);
    EXPECT_FALSE(Disk(0)->SystemDisk);
    EXPECT_EQ(disks.SystemPartitionDisk(), 1u);
    disks.Refresh();
    EXPECT_EQ(disks.SystemPartitionDisk(), 1u) << "a refresh without a change keeps it too";

    // Another disk under the same number is not the boot disk.
    stick.Update([](TStickState& s) {
        s.Disks[1].Product = "Other Disk";
        return true;
    });
    disks.RefreshAll();
    EXPECT_FALSE(Disk(1)->SystemDisk);
}

// The empty store edits volume 1's Boot\BCD. After the entry is put in the order and made the
// default, deleting it removes its GUID from the whole file while displayorder keeps {current}.
TEST_F(BcdMachine, TheStandInsDeleteTakesTheEntryOutOfTheOrderAndTheDefault)
{
    BuildMachine();
    const std::string host = VolumeFile(1, "Boot/BCD");
    const std::string local = "{7cee14a4-0000-4000-8000-000000000001}";
    Store(host, BootEntries("\\Device\\HarddiskVolume1", "winload.exe") + "[" + local +
                    "] Real-mode Boot Sector\ndescription=Veltra\n");
    ASSERT_TRUE(bcd.AddToDisplayOrder("", "{current}")) << bcd.LastError;
    ASSERT_TRUE(bcd.AddToDisplayOrder("", local)) << bcd.LastError;
    ASSERT_TRUE(bcd.SetDefault("", local)) << bcd.LastError;

    ASSERT_TRUE(bcd.DeleteEntry("", local)) << bcd.LastError;
    std::ifstream in(host, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text.find("7cee14a4"), std::string::npos) << text;
    EXPECT_NE(text.find("displayorder={current}\n"), std::string::npos) << text;
    EXPECT_FALSE(bcd.EntryExists("", local));
}

TEST_F(BcdMachine, TheStandInsSystemStoreIsTheSystemPartitionsOwn)
{
    BuildMachine();
    const std::string host = VolumeFile(1, "Boot/BCD");
    Store(host, BootEntries("\\Device\\HarddiskVolume1", "winload.exe") +
                    "custom:250000c2=1\n[{7cee14a4-0000-4000-8000-000000000001}] Real-mode Boot Sector\n"
                    "description=Veltra\n");
    const std::string local = "{7cee14a4-0000-4000-8000-000000000001}";
    ASSERT_TRUE(bcd.AddToDisplayOrder("", "{current}")) << bcd.LastError;
    ASSERT_TRUE(bcd.AddToDisplayOrder("", local)) << bcd.LastError;
    ASSERT_TRUE(bcd.SetDefault("", local)) << bcd.LastError;
    ASSERT_TRUE(bcd.SetTimeout("", 7)) << bcd.LastError;
    EXPECT_FALSE(std::filesystem::exists(SystemStore())) << "the partition's store was edited";

    // Lists the store, drops empty lines and dashed underlines, and splits each remaining line
    // into name and value.
    const auto lines = [this](bool all, bool verbose) {
        std::string text;
        EXPECT_TRUE(bcd.Enumerate("", all, verbose, text)) << bcd.LastError;
        std::vector<TBcdLine> result;
        for (const auto& line : SplitLines(text))
            if (!line.empty() && line[0] != '-')
                result.push_back(SplitBcdLine(line));
        return result;
    };
    // For displayorder, lines with no name after a first match are taken as continuation values,
    // as in bcdedit's multi-line order.
    const auto values = [](const std::vector<TBcdLine>& list, const std::string& name) {
        std::vector<std::string> found;
        for (const auto& line : list)
            if (line.Name == name || (name == "displayorder" && line.Name.empty() && !found.empty()))
                found.push_back(line.Value);
        return found;
    };
    // The default entry is not the running system: it is "{default}" in the plain listing.
    const auto plain = lines(true, false);
    EXPECT_EQ(values(plain, "identifier"), (std::vector<std::string>{"{bootmgr}", "{current}", "{default}"}));
    EXPECT_EQ(values(plain, "default"), std::vector<std::string>{"{default}"});
    EXPECT_EQ(values(plain, "displayorder"), (std::vector<std::string>{"{current}", "{default}"}));
    EXPECT_EQ(values(plain, "timeout"), std::vector<std::string>{"7"});
    EXPECT_TRUE(values(plain, "custom:250000c2").empty());
    // "/v" names every entry by its GUID and shows the custom element.
    const auto guids = lines(false, true);
    const auto ids = values(guids, "identifier");
    ASSERT_EQ(ids.size(), 3u);
    // The boot manager is listed by its fixed GUID, the running system by a generated GUID (not
    // "{current}"), and the local entry by its own.
    EXPECT_EQ(ids[0], "{9dea862c-5cdd-4e70-acc1-f32b344d4795}");
    EXPECT_TRUE(ids[1].starts_with("{") && ids[1] != "{current}");
    EXPECT_EQ(ids[2], local);
    EXPECT_EQ(values(guids, "default"), std::vector<std::string>{local});
    EXPECT_EQ(values(guids, "custom:250000c2"), std::vector<std::string>{"1"});
    // Commands take the names and the GUIDs alike.
    EXPECT_EQ(bcd.FindIdByDescription("", "Veltra"), "{default}");
    // The running system's generated GUID works as an identifier, and its device reads back as C:.
    EXPECT_EQ(bcd.GetDevice("", ids[1], true), "C:");

    // Made the default, the running system shows as {current} everywhere.
    ASSERT_TRUE(bcd.SetDefault("", ids[1])) << bcd.LastError;
    EXPECT_EQ(values(lines(true, false), "default"), std::vector<std::string>{"{current}"});
    EXPECT_EQ(values(lines(true, false), "identifier")[2], local);

    stick.Update([](TStickState& s) {
        s.Faults["bcdedit.fail"] = 1;
        return true;
    });
    EXPECT_FALSE(bcd.SetTimeout("", 3));
    EXPECT_EQ(bcd.LastError, "Access is denied.");
    EXPECT_TRUE(bcd.SetTimeout("", 3)) << "one failure only";
}

} // namespace
