// Local mode as the program runs it: whole tasks through the worker, the
// program's own bcdedit, grubinst, oscdimg and 7-Zip adapters over the
// stand-ins, on machines of virtual disks.
#include "base/Text.h"
#include "core/Ini.h"
#include "engine/WorkThread.h"
#include "localmode/LocalMachineRig.h"
#include "localmode/LocalMode.h"
#include "platform/posix/HostPaths.h"
#include "support/Pack7z.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

const std::string kMarker = "Ver_"s + TLocalMachineRig::kVersion;

// Counts case-insensitive occurrences, including overlapping ones, because each search restarts
// one character after the last hit. For example, Count("aAa", "aa") finds a hit at 0 and another
// at 1, so it returns 2.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = AsciiLowerCase(text).find(AsciiLowerCase(what)); at != std::string::npos;
         at = AsciiLowerCase(text).find(AsciiLowerCase(what), at + 1))
        ++n;
    return n;
}

// The store without what a removal leaves on purpose: the boot menu policy
// it puts back, the integrity checks and the timeout the install set.
std::string Lasting(std::string store)
{
    // Drops lines by prefix for the policy and timeout, and by exact match only for
    // "nointegritychecks=Yes". Each kept line gets its own "\n", so a store whose last line has no
    // newline still compares equal to one that has it.
    std::string kept, line;
    std::istringstream in(store);
    while (std::getline(in, line))
        if (!line.starts_with("bootmenupolicy=") && line != "nointegritychecks=Yes" &&
            !line.starts_with("timeout="))
            kept += line + "\n";
    return kept;
}

// The store's lines in order, so that two stores alike but for the order of
// their elements compare equal.
std::vector<std::string> SortedLines(const std::string& store)
{
    // Duplicate lines are kept after sorting, so two stores compare equal only if each line
    // appears the same number of times.
    std::vector<std::string> lines;
    std::istringstream in(store);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The files' names; the marker's content is a temporary file's name.
std::vector<std::string> Names(const std::map<std::string, std::string>& files)
{
    // The map iterates in key order, so names come out sorted by bytes. For example, "10PE64.wim"
    // < "Boot.sdi" < "ExTools.wim" < "Ver_…", which is the order the expected vectors are written
    // in.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files)
        names.push_back(name);
    return names;
}

// Each test gets a fresh BIOS machine. SetUp stops the test before any step if the boot archive
// could not be packed.
class LocalMachine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.Ready()); }
    // Asks the program's own view of the drives, not the host folder behind them.
    bool Local(const std::string& path) { return rig.env.FileExists(path); }
    TLocalMachineRig rig;
};

TEST_F(LocalMachine, BiosMenuBootsTheImageFromARamdiskAndTheRemovalLeavesNothing)
{
    // The partition's files, the disk head and the store are taken before the install so the
    // removal can be compared against them.
    const auto bootBefore = rig.BootFiles();
    const std::string headBefore = rig.DiskHead();
    const std::string storeBefore = rig.SystemStore();

    // Method 0 with no password takes the ramdisk path, so the image is copied as a WIM and no ISO
    // or loader is built.
    EXPECT_EQ(rig.Install(TLocalMachineRig::Request(0)), "");
    const auto files = rig.Tree("C:\\IVLT");
    EXPECT_EQ(Names(files), (std::vector<std::string>{"10PE64.wim", "Boot.sdi", "ExTools.wim", kMarker}));
    EXPECT_EQ(files.at("10PE64.wim"), "pe 64");
    EXPECT_EQ(files.at("Boot.sdi"), "sdi");
    EXPECT_EQ(files.at("ExTools.wim"), "extra tools");
    const std::string store = rig.SystemStore();
    // Both device and osdevice must name the image on C: together with the ramdisk options entry,
    // joined by a comma.
    const std::string ramdisk = "ramdisk=[C:]\\IVLT\\10PE64.wim,"s + RamdiskOptionsId;
    // Exactly one section for each identifier, so an install that created the entry twice fails
    // here.
    EXPECT_EQ(Count(store, "["s + RamdiskOptionsId + "]"), 1u) << store;
    EXPECT_EQ(Count(store, "["s + LocalEntryId + "]"), 1u) << store;
    EXPECT_NE(store.find("device=" + ramdisk), std::string::npos) << store;
    EXPECT_NE(store.find("osdevice=" + ramdisk), std::string::npos) << store;
    EXPECT_NE(store.find("path=\\windows\\system32\\boot\\winload.exe"), std::string::npos) << store;
    EXPECT_NE(store.find("ramdisksdipath=\\IVLT\\Boot.sdi"), std::string::npos) << store;
    EXPECT_NE(store.find("displayorder={current},"s + LocalEntryId), std::string::npos) << store;
    EXPECT_NE(store.find("default={current}"), std::string::npos) << "not asked to become the default";
    // A ramdisk entry needs no loader on the system partition.
    EXPECT_FALSE(rig.OnBootPartition("grvlt"));
    // Equal heads show the MBR was left alone by the menu method.
    EXPECT_EQ(rig.DiskHead(), headBefore);
    EXPECT_EQ(rig.worker->LocalMode()->BootState(), lbsPresent);
    // A letter given to the letterless active partition during the task must be gone afterwards.
    EXPECT_TRUE(rig.stick.Load().Devices.empty()) << "the boot partition's letter was given back";
    // A plain entry is the user's: the program's start marks it installed.
    ASSERT_TRUE(rig.RefreshAtStart());
    EXPECT_TRUE(rig.flags.IsInstalled());

    // Origin 0 with full removal takes everything the install made.
    EXPECT_EQ(rig.Remove(0, true), "");
    EXPECT_FALSE(rig.env.DirectoryExists("C:\\IVLT"));
    // The boot partition as before, its store aside (below).
    auto bootAfter = rig.BootFiles();
    auto bootExpected = bootBefore;
    // The store is compared separately below because a removal leaves the policy, the integrity
    // flag and the timeout behind.
    bootAfter.erase(rig.StorePath());
    bootExpected.erase(rig.StorePath());
    EXPECT_EQ(bootAfter, bootExpected);
    EXPECT_EQ(rig.DiskHead(), headBefore);
    const std::string after = rig.SystemStore();
    EXPECT_NE(after.find("bootmenupolicy=Standard"), std::string::npos) << after;
    // The store has no trace of the entries.
    EXPECT_EQ(Count(after, LocalEntryId), 0u) << after;
    EXPECT_EQ(Count(after, RamdiskOptionsId), 0u) << after;
    EXPECT_EQ(Lasting(after), Lasting(storeBefore));
    EXPECT_FALSE(rig.flags.IsInstalled());
    EXPECT_EQ(rig.worker->LocalMode()->BootState(), lbsAbsent);
}

// A password forces the ISO path: the image goes into an ISO that the loader maps into memory, and
// one boot-sector entry points at the loader.
TEST_F(LocalMachine, MenuWithPasswordBootsTheIsoThroughOneLoaderEntry)
{
    EXPECT_EQ(rig.Install(TLocalMachineRig::Request(0, "secret", true)), "");
    // The oscdimg adapter writes its boot file and image name as lines, and these checks read them
    // back.
    const std::string iso = rig.env.Get("C:\\IVLT\\10PEx64.iso");
    EXPECT_NE(iso.find("boot=etfsboot.com\n"), std::string::npos) << iso;
    EXPECT_NE(iso.find("file=winpe_x64.wim\n"), std::string::npos) << iso;
    EXPECT_FALSE(Local("C:\\IVLT\\10PE64.wim"));
    const std::string loader = rig.BootFile("grvlt");
    // The password is written as an MD5 hash, not in plain text.
    EXPECT_NE(loader.find("password --md5 $1$"), std::string::npos) << loader;
    EXPECT_NE(loader.find("map --mem /IVLT/10PEx64.iso"), std::string::npos) << loader;
    // The loader keeps only its ISO entry, and the shipped loader's own name is gone from it.
    EXPECT_EQ(loader.find("title PE 1"), std::string::npos) << loader;
    EXPECT_EQ(loader.find("grldr"), std::string::npos) << loader;

    const std::string store = rig.SystemStore();
    EXPECT_EQ(Count(store, "["s + LocalEntryId + "] Real-mode Boot Sector"), 1u) << store;
    // The store holds only one boot-sector entry of any identifier, not one per install step.
    EXPECT_EQ(Count(store, "Real-mode Boot Sector"), 1u) << store;
    EXPECT_EQ(Count(store, RamdiskOptionsId), 0u) << store;
    EXPECT_NE(store.find("path=\\grvlt"), std::string::npos) << store;
    EXPECT_NE(store.find("default="s + LocalEntryId), std::string::npos) << store;
    // The local entry is the default, so the state is lbsDefault rather than lbsPresent.
    EXPECT_EQ(rig.worker->LocalMode()->BootState(), lbsDefault);
    // The default alone may be there for a pending task: it marks nothing.
    ASSERT_TRUE(rig.RefreshAtStart());
    // Here IsInstalled stays false, unlike the plain entry in the first test.
    EXPECT_FALSE(rig.flags.IsInstalled());
}

TEST_F(LocalMachine, HotKeyPutsTheLoaderIntoTheMbrWithoutAnEntry)
{
    const std::string headBefore = rig.DiskHead();
    const std::string storeBefore = rig.SystemStore();
    // Method 1 is the hot key: grubinst writes the loader into the MBR, and the store gets no
    // entry.
    EXPECT_EQ(rig.Install(TLocalMachineRig::Request(1)), "");
    EXPECT_TRUE(Local("C:\\IVLT\\10PEx64.iso"));
    EXPECT_TRUE(rig.OnBootPartition("grvlt"));
    const std::string head = rig.DiskHead();
    EXPECT_NE(head.find("No grvlt"), std::string::npos);
    // The hot key written to disk 0 comes from the request's "F11".
    EXPECT_NE(rig.stick.Load().Disk(0)->Head.find("hot-key=F11"), std::string::npos);
    EXPECT_EQ(Lasting(rig.SystemStore()), Lasting(storeBefore)) << "no entry for a hot key";
    EXPECT_EQ(Count(rig.SystemStore(), LocalEntryId), 0u);
    EXPECT_TRUE(rig.worker->LocalMode()->MbrInstalled());

    // A full removal must restore the MBR byte for byte, remove the loader and delete the folder.
    EXPECT_EQ(rig.Remove(0, true), "");
    EXPECT_FALSE(rig.worker->LocalMode()->MbrInstalled());
    EXPECT_EQ(rig.DiskHead(), headBefore);
    EXPECT_FALSE(rig.OnBootPartition("grvlt"));
    EXPECT_FALSE(rig.env.DirectoryExists("C:\\IVLT"));
}

TEST(LocalUefiMachine, LoadsTheEfiLoaderAndOffersTheNewerBootManager)
{
    // Both answers to the boot-manager question are tried. Each pass gets a fresh machine because
    // an install replaces files on the EFI partition.
    for (const bool yes : {true, false}) {
        TLocalMachineRig rig(true);
        ASSERT_TRUE(rig.Ready());
        rig.Yes = yes;
        EXPECT_EQ(rig.Install(TLocalMachineRig::Request(0)), "") << yes;
        const std::string store = rig.SystemStore();
        EXPECT_NE(store.find("path=\\windows\\system32\\boot\\winload.efi"), std::string::npos) << store;
        EXPECT_EQ(store.find("bootmenupolicy"), std::string::npos) << "Windows 7 knows no policy";
        // The question is asked once whatever the answer. Only a yes copies the archive's newer
        // bootmgfw.efi over the old one.
        ASSERT_EQ(rig.Questions.size(), 1u) << yes;
        EXPECT_NE(rig.Questions[0].find("当前系统UEFI引导文件较旧"), std::string::npos);
        EXPECT_EQ(rig.BootFile("EFI/Microsoft/Boot/bootmgfw.efi"),
                  yes ? "new boot manager" : "old boot manager");
        EXPECT_EQ(rig.worker->LocalMode()->BootState(), lbsPresent) << "read from the EFI system partition";
    }
}

TEST_F(LocalMachine, VersionTwoEditsTheGenericStoreWhenTheReadyOneIsMissing)
{
    // An archive without the ready-made store of version 2.
    const std::string archive = rig.config.FileDir + "Boot.7z";
    // Removes the ready-made x86 store from the staged tree, then repacks Boot.7z. Its hash is
    // recorded again so the changed archive still passes the file check.
    fs::remove(TTempFolder::ToU8(rig.temp.Path("stage/BCD/UD_8PEx86")));
    rig.env.RemoveFile(archive);
    ASSERT_TRUE(PackWith7z(rig.temp.Path("stage"), HostPath(archive), rig.config.Services.ArchivePassword));
    rig.config.RecordFileHash(archive);
    // WinPEVer 2 with a password builds 8PEx86.iso, the image whose ready-made store was removed
    // above.
    rig.config.WinPEVer = 2;

    EXPECT_EQ(rig.Install(TLocalMachineRig::Request(0, "pw")), "");
    const std::string generic = rig.config.TempDir + "BIOS\\NT6\\boot\\BCD";
    std::vector<std::string> edits;
    for (const std::string& line : rig.launcher.CommandLines())
        if (line.find(generic) != std::string::npos)
            edits.push_back(line.substr(line.find(generic) + generic.size()));
    // Three edits in this order: drop the template entry's locale, make it the default, then set
    // nointegritychecks on the boot manager.
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_NE(edits[0].find("/deletevalue "s + kTemplateEntryId + " locale"), std::string::npos) << edits[0];
    EXPECT_NE(edits[1].find("/default "s + kTemplateEntryId), std::string::npos) << edits[1];
    EXPECT_NE(edits[2].find("/set {bootmgr} nointegritychecks \"Yes\""), std::string::npos) << edits[2];
    EXPECT_NE(rig.env.Get("C:\\IVLT\\8PEx86.iso").find("file=winpe_x86.wim\n"), std::string::npos);
}

TEST_F(LocalMachine, WindowsXpThroughBootIni)
{
    // No store and a boot sector of the old loader: boot.ini decides.
    rig.system.Version = {.Major = 5, .Minor = 1, .ServicePack = 3};
    fs::remove(rig.BootFolder() + "/Boot/BCD");
    rig.stick.Update([](TStickState& state) {
        state.Disks[0].Partitions[0].BootSector = "NTLDR is missing";
        return true;
    });
    const std::string iniBefore =
        "[boot loader]\r\ntimeout=30\r\ndefault=multi(0)disk(0)rdisk(0)partition(2)\\WINDOWS\r\n"
        "[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(2)\\WINDOWS=\"XP\"\r\n";
    // boot.ini is written straight into the partition's host folder. Its default line is what the
    // removal must restore.
    std::ofstream(rig.BootFolder() + "/boot.ini", std::ios::binary) << iniBefore;
    rig.config.WinPEVer = 1;
    EXPECT_EQ(rig.worker->LocalMode()->BootState(), lbsAbsent);

    EXPECT_EQ(rig.Install(TLocalMachineRig::Request(0)), "");
    // W2K3 is rewritten so that its ramdisk path points at the image under IVLT.
    EXPECT_EQ(rig.BootFile("Boot/W2K3"), "rdpath=\\IVLT\\03PE.wim\r\n");
    EXPECT_EQ(rig.BootFile("Boot/NTD.COM"), "ntd");
    EXPECT_EQ(rig.BootFile("Boot/SETUPL03.BIN"), "setup");
    // Version 1 on this path copies the WIM and the SRS driver image, and builds no ISO.
    EXPECT_EQ(Names(rig.Tree("C:\\IVLT")),
              (std::vector<std::string>{"03PE.wim", "ExTools.wim", "SRS/F6IMG", kMarker}))
        << "no ISO";
    const std::string ini = rig.BootFile("boot.ini");
    EXPECT_NE(ini.find("C:\\grvlt=Veltra_WinPE"), std::string::npos) << ini;
    EXPECT_NE(ini.find("timeout=5"), std::string::npos) << ini;
    EXPECT_NE(rig.BootFile("grvlt").find("command /IVLT/SRS/F6IMG /IVLT/SRS"), std::string::npos);
    EXPECT_EQ(rig.BootFile("grvlt").find("title PE 2"), std::string::npos);
    EXPECT_EQ(rig.worker->LocalMode()->BootState(), lbsPresent);

    EXPECT_EQ(rig.Remove(0, true), "");
    // The whole Boot folder the install created on the system partition goes with a full removal.
    EXPECT_FALSE(rig.OnBootPartition("Boot"));
    EXPECT_FALSE(rig.OnBootPartition("grvlt"));
    EXPECT_FALSE(rig.env.DirectoryExists("C:\\IVLT"));
    EXPECT_EQ(rig.BootFile("boot.ini").find("grvlt"), std::string::npos) << rig.BootFile("boot.ini");
    EXPECT_EQ(rig.worker->LocalMode()->BootState(), lbsAbsent);
}

TEST_F(LocalMachine, InstallingTwiceIsAsOnceAndTheRemovalGivesTheDefaultBack)
{
    // The default before local mode, by its real identifier.
    EXPECT_EQ(rig.worker->LocalMode()->BootState(), lbsAbsent);
    // PreviousDefault must already hold the current default's real identifier before any install,
    // or the removal has nothing to give back.
    const std::string previous = rig.flags.PreviousDefault();
    ASSERT_FALSE(previous.empty());

    EXPECT_EQ(rig.Install(TLocalMachineRig::Request(0, "", true)), "");
    const std::string once = rig.SystemStore();
    const auto files = Names(rig.Tree("C:\\IVLT"));
    EXPECT_NE(once.find("default="s + LocalEntryId), std::string::npos) << once;
    // Clearing the list leaves only the second install's bcdedit command lines for the search
    // below.
    rig.launcher.ClearCommandLines();

    EXPECT_EQ(rig.Install(TLocalMachineRig::Request(0, "", true)), "");
    EXPECT_EQ(SortedLines(rig.SystemStore()), SortedLines(once));
    EXPECT_EQ(Names(rig.Tree("C:\\IVLT")), files);
    // On the way the earlier install's default went back before it was set again.
    std::size_t back = std::string::npos, set = std::string::npos;
    const std::vector<std::string> commands = rig.launcher.CommandLines();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string& line = commands[i];
        if (back == std::string::npos && line.find("/default " + previous) != std::string::npos)
            back = i;
        if (line.find("/default "s + LocalEntryId) != std::string::npos)
            set = i;
    }
    ASSERT_NE(back, std::string::npos);
    ASSERT_NE(set, std::string::npos);
    EXPECT_LT(back, set);

    EXPECT_EQ(rig.Remove(0, true), "");
    // After the removal, the default is {current} again, as it was before either install.
    EXPECT_NE(rig.SystemStore().find("default={current}"), std::string::npos) << rig.SystemStore();
}

TEST_F(LocalMachine, VersionOneOnABcdSystemBootsItsIsoThroughTheLoader)
{
    rig.config.WinPEVer = 1;
    EXPECT_EQ(rig.Install(TLocalMachineRig::Request(0)), "");
    const std::string iso = rig.env.Get("C:\\IVLT\\03PE.iso");
    EXPECT_NE(iso.find("boot=grldr\n"), std::string::npos) << iso;
    EXPECT_NE(iso.find("file=boot/03PE.wim\n"), std::string::npos) << iso;
    const std::string loader = rig.BootFile("grvlt");
    EXPECT_NE(loader.find("map --mem /IVLT/03PE.iso"), std::string::npos) << loader;
    EXPECT_EQ(loader.find("title PE 1"), std::string::npos) << loader;
    const std::string store = rig.SystemStore();
    EXPECT_EQ(Count(store, "["s + LocalEntryId + "] Real-mode Boot Sector"), 1u) << store;
    EXPECT_NE(store.find("nointegritychecks=Yes"), std::string::npos) << "the menu was finished";
    EXPECT_EQ(rig.worker->LocalMode()->BootState(), lbsPresent);
}

TEST_F(LocalMachine, TheRemovalByOriginAndScope)
{
    struct TCase {
        std::uint8_t Origin;
        bool Full;
        bool FilesGo;     // the folder, the loader, the entries, the MBR
        bool DefaultBack; // the previous default is the default again
        bool Installed;   // the flag afterwards
        bool TaskCleared;
    };
    // Rows: a full removal from the page; a kept removal from the page, which only clears the
    // flag; a full cancel from origin 4, which removes all; and a cancel that keeps local mode but
    // gives the default back and clears the task.
    const std::vector<TCase> cases{
        {0, true, true, true, false, false},
        {0, false, false, false, false, false},
        {4, true, true, true, false, true},
        {4, false, false, true, true, true},
    };
    for (const TCase& c : cases) {
        const std::string name = std::to_string(c.Origin) + (c.Full ? " full" : " kept");
        TLocalMachineRig machine;
        ASSERT_TRUE(machine.Ready());
        EXPECT_EQ(machine.worker->LocalMode()->BootState(), lbsAbsent);
        const std::string headBefore = machine.DiskHead();
        EXPECT_EQ(machine.Install(TLocalMachineRig::Request(0, "pw", true)), "") << name;
        // The flag and a pending task of kind 3 are set by hand so that each row can show whether
        // the removal clears them.
        machine.flags.SetInstalled(true);
        WriteSetting(machine.flags.TaskFile(), kTaskSection, "Task", 3);

        EXPECT_EQ(machine.Remove(c.Origin, c.Full), "") << name;
        const std::string store = machine.SystemStore();
        EXPECT_EQ(machine.env.DirectoryExists("C:\\IVLT"), !c.FilesGo) << name;
        EXPECT_EQ(machine.OnBootPartition("grvlt"), !c.FilesGo) << name;
        EXPECT_EQ(Count(store, "["s + LocalEntryId + "]"), c.FilesGo ? 0u : 1u) << name;
        EXPECT_EQ(store.find("default={current}") != std::string::npos, c.DefaultBack) << name << store;
        EXPECT_EQ(machine.DiskHead(), headBefore) << name;
        EXPECT_EQ(machine.flags.IsInstalled(), c.Installed) << name;
        EXPECT_EQ(machine.flags.PendingTaskKind(), c.TaskCleared ? 0 : 3) << name;
        // Cleared before the boot state is read.
        machine.flags.StateCached = false;
        // Files gone → absent; files kept with the default given back → present; files kept and
        // still the default → lbsDefault.
        EXPECT_EQ(machine.worker->LocalMode()->BootState(), c.FilesGo       ? lbsAbsent
                                                            : c.DefaultBack ? lbsPresent
                                                                            : lbsDefault)
            << name;
    }
}

TEST_F(LocalMachine, TheRemovalKeepsFoldersThatAreNotItsOwn)
{
    // An entry whose image lies in a user's folder; a folder of the name
    // without the marker; a marked folder on a removable volume.
    rig.env.AddDrive("M:\\", TFakeAppEnvironment::TDrive{.Available = 1ull << 30});
    rig.env.AddDrive("N:\\", TFakeAppEnvironment::TDrive{.Fixed = false, .Available = 1ull << 30});
    rig.env.Put("M:\\Users\\a\\x.wim", "mine");
    rig.env.Put("M:\\IVLT\\notes.txt", "mine");
    rig.env.Put("N:\\IVLT\\" + kMarker, "");
    // Appends to the store a local entry whose image is in a user folder on M:. The removal must
    // delete the entry but not the file it names.
    std::ofstream(rig.BootFolder() + "/" + rig.StorePath(), std::ios::app)
        << "[" << LocalEntryId << "] Windows Boot Loader\ndescription=old\n"
        << "device=ramdisk=[M:]\\Users\\a\\x.wim," << RamdiskOptionsId << "\n";

    EXPECT_EQ(rig.Remove(0, true), "");
    EXPECT_EQ(rig.env.Get("M:\\Users\\a\\x.wim"), "mine");
    EXPECT_EQ(rig.env.Get("M:\\IVLT\\notes.txt"), "mine");
    EXPECT_TRUE(Local("N:\\IVLT\\" + kMarker));
    EXPECT_EQ(Count(rig.SystemStore(), LocalEntryId), 0u) << "the entry itself goes";
}

TEST(LocalMachineFaults, EachToolFailingOnceEndsTheInstallWithItsMessage)
{
    struct TCase {
        const char* Fault;
        TLocalInstallRequest Request;
        std::string Message;
    };
    const std::vector<TCase> cases{
        {"bcdedit.fail", TLocalMachineRig::Request(0), "增加启动项失败。\r\n\r\n"},
        {"grubinst.fail", TLocalMachineRig::Request(1), "Grub4Dos 安装失败。\r\n\r\ngrubinst: Error"},
        {"oscdimg.fail", TLocalMachineRig::Request(0, "pw"), "10PEx64.iso 创建失败。\r\n\r\n"},
        {"7-Zip", TLocalMachineRig::Request(0), "Boot.7z 解压失败。\r\n\r\n"},
    };
    for (const TCase& c : cases) {
        // Each fault is run with the flag clear and set, and a failed install must leave the flag
        // as it was.
        for (const bool installed : {false, true}) {
            TLocalMachineRig rig;
            ASSERT_TRUE(rig.Ready());
            rig.flags.SetInstalled(installed);
            if (c.Fault == "7-Zip"s) {
                // An archive the program's password does not open.
                const std::string archive = rig.config.FileDir + "Boot.7z";
                rig.env.RemoveFile(archive);
                ASSERT_TRUE(PackWith7z(rig.temp.Path("stage"), HostPath(archive), "another password"));
                rig.config.RecordFileHash(archive);
            } else if (c.Fault == "bcdedit.fail"s) {
                // Its reads before that may fail unnoticed.
                rig.launcher.FailAt("/create", c.Fault);
            } else {
                rig.Fault(c.Fault);
            }
            const std::string message = rig.Install(c.Request);
            // Only the message's start is fixed; the tool's own output may follow it.
            EXPECT_EQ(message.substr(0, c.Message.size()), c.Message) << c.Fault << ": " << message;
            // A failing install must still empty the temporary folder and give back any letter it
            // assigned.
            EXPECT_TRUE(rig.Tree(rig.config.TempDir).empty()) << c.Fault;
            EXPECT_EQ(rig.flags.IsInstalled(), installed) << c.Fault;
            EXPECT_TRUE(rig.stick.Load().Devices.empty()) << c.Fault;
        }
    }
}

TEST_F(LocalMachine, ThePeTaskInstallGoesToTheWindowsVolume)
{
    // Windows is put on W:, and the PE task must install local mode on that volume, not on C:.
    rig.io.Windows = "W:\\Windows";
    bool done = false;
    // The callback sets done only for origin 2, the origin this task is started with.
    rig.worker->OnLocalInstallDone = [&](TWorkThread&, int origin) { done = origin == 2; };
    ASSERT_TRUE(rig.worker->InstallPEToSystemDrive(2));
    rig.worker->SetActive(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done && std::chrono::steady_clock::now() < end)
        rig.ui.WaitAndProcess(5);
    rig.worker->SetActive(false);
    ASSERT_TRUE(done);
    EXPECT_EQ(rig.worker->LastError, "");
    // The image lands on volume 2 of the virtual disk, and the store's ramdisk names W:.
    EXPECT_TRUE(fs::exists(rig.stick.VolumeFolder(2) + "/IVLT/10PE64.wim"));
    const std::string store = rig.SystemStore();
    EXPECT_NE(store.find("device=ramdisk=[W:]\\IVLT\\10PE64.wim"), std::string::npos) << store;
    EXPECT_NE(store.find("default="s + LocalEntryId), std::string::npos) << store;
}

} // namespace
