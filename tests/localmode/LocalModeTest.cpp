/*
 * Drives TLocalMode directly with the fakes from LocalFakes.h instead of real tools. TLocalRig
 * builds a machine with C:, D: and the boot partition S:, records the hash of each component and
 * packs the boot, UD and driver archives with the host's 7z. Install and Remove open a TTaskThread
 * on the worker and call TLocalMode on the calling thread; they return LastError and collect each
 * progress text in Stages. Tests then read the fake store, grubinst, flags, boot partition and
 * files. The tools-image tests build and list real WIMs with wimlib-imagex on the host.
 */
#include "LocalFakes.h"

#include "core/AppConfig.h"
#include "disk/PartitionManager.h"
#include "engine/TaskThread.h"
#include "engine/UiDispatcher.h"
#include "engine/WorkThread.h"
#include "localmode/LocalAdapters.h"
#include "net/VersionMarker.h"
#include "platform/Profile.h"
#include "platform/posix/HostPaths.h"
#include "support/FakeWimgapi.h"
#include "support/Pack7z.h"
#include "support/TempFolder.h"
#include "tools/SevenZipClass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace std::string_literals;

namespace {

// The archive password is given both to the configuration and to PackWith7z, so the program's
// 7-Zip can open what the rig packs.
constexpr const char* kPassword = "Q7rT2w#Lm9k&Zp4V";
// The host's 7-Zip library, linked into the program folder as 7za.dll so the program's 7-Zip class
// loads real code.
constexpr const char* kLibrary = "/usr/lib/p7zip/7z.so";

// The shipped loader: code that names itself, a decoy menu line, then the
// menu with entry 1 for version 1's files and entry 2 for an ISO.
const std::string kLoader = "\x7f"
                            "GRLDR\0\0loader code grldr\0\0"s +
                            "timeout 0\0\0"s +
                            "\n# menu\ntimeout 0\ndefault 0\n\ntitle PE 1\ncommand /SRS/F6IMG\n\n"
                            "title PE 2\nmap --mem /boot/PE.iso (0xff)\nchainloader (0xff)\n";

// wimgapi over the host's files: the fake library on real WIMs, picks scripted.
class TLocalWimOverFake : public ILocalWim {
public:
    // Records every library path it is asked to load. LoadWorks decides the result, and Loaded
    // keeps reporting it.
    bool Load(const std::string& libraryPath) override
    {
        Loads.push_back(libraryPath);
        loaded_ = LoadWorks;
        return loaded_;
    }
    bool Loaded() override { return loaded_; }
    bool IsWimFile(const std::string& path) override { return imaging.IsWimFile(HostPath(path)); }
    // Each mount and unmount is logged as "mount N", "commit N" or "discard N" before the fake
    // imaging API runs it on the host path.
    bool Mount(const std::string& wim, std::uint32_t index, const std::string& folder) override
    {
        Calls.push_back("mount " + std::to_string(index));
        return imaging.MountImage(HostPath(wim), index, HostPath(folder));
    }
    bool Unmount(const std::string& wim, std::uint32_t index, bool commit, const std::string& folder) override
    {
        Calls.push_back(std::string(commit ? "commit " : "discard ") + std::to_string(index));
        return imaging.UnmountImage(HostPath(wim), index, commit, HostPath(folder));
    }
    // Logs how many choices were offered and always picks the first, so the file the support image
    // lands beside is fixed.
    std::uint32_t RandomBelow(std::uint32_t count) override
    {
        Counts.push_back(count);
        return 0;
    }

    // Set false to make loading wimgapi fail, so the tools image is never mounted.
    bool LoadWorks = true;
    std::vector<std::string> Loads, Calls;
    std::vector<std::uint32_t> Counts;
    // The imaging class uses this api. Tests script failures through its Failing map and
    // FailAfterCommit.
    TFakeWimgapi api;
    TWinImagingClass imaging{&api};

private:
    bool loaded_ = false;
};

// A machine with Windows on C:, a second fixed volume D:, the system boot
// partition as S:, the program in C:\Tools with its components recorded and
// the boot archives packed by the host's 7z.
class TLocalRig {
public:
    TLocalRig()
    {
        config->Services.ArchivePassword = kPassword;
        env.ForceFolder(config->BinDir);
        // The bin folder must exist before the symlink to the host library is created. Its hash is
        // then recorded so the component check accepts it.
        std::filesystem::create_symlink(kLibrary, HostPath(config->BinDir + "7za.dll"));
        config->RecordFileHash(config->BinDir + "7za.dll");
        Record(iso.Loader, kLoader);
        Record(config->BinDir + "wimgapi.dll", "imaging library");
        for (const char* image : {"03PE.wim", "8PE32.wim", "10PE64.wim"})
            Record(config->FileDir + image, std::string("image ") + image);
        Record(config->ExToolsWim, "tools image");
        // ready_ is true only if all three archives packed. The && chain skips later archives once
        // one fails.
        ready_ =
            Pack("boot",
                 {{"BIOS/NT6/boot/BCD", "generic store"},
                  {"BIOS/NT5/boot/NTD.COM", "ntd"},
                  {"BIOS/NT5/boot/SETUPL03.BIN", "setup"},
                  {"BIOS/NT5/boot/W2K3", "[SetupData]\r\nRdPath=\\boot\\03PE.wim\r\nrdpath=\\BOOT\\x\r\n"},
                  {"BIOS/NT5/boot/WINNT.SIF", "sif"},
                  {"BIOS/NT5/SRS/F6IMG", "drivers"},
                  {"BCD/UD_8PEx86", "ready 32"},
                  {"BCD/UD_10PEx64", "ready 64"},
                  {"UEFI/boot/Boot.sdi", "sdi"},
                  {"EFI/Microsoft/Boot/bootmgfw.efi", "new boot manager"}},
                 "Boot.7z") &&
            Pack("ud", {{"IVLT/IVLT/IMGS/SUPPORT.IMG", "support"}, {"IVLT/IVLT/IMGS/OTHER.IMG", "other"}},
                 "UD.7z") &&
            Pack("driver", {{"NET/net.inf", "driver"}}, "Driver.7z");
        // The services are filled in before the worker is built from them.
        services.Ui = &ui;
        services.Config = config.get();
        worker = std::make_unique<TWorkThread>(services);
    }

    bool Ready() const { return ready_; }

    // Writes a component and records its hash, so the install's file check accepts exactly these
    // bytes.
    void Record(const std::string& file, const std::string& bytes)
    {
        env.Put(file, bytes);
        config->RecordFileHash(file);
    }

    // Always targets C:. WaitTime 7 is checked later as both the store timeout and the boot.ini
    // timeout.
    TLocalInstallRequest Request(std::uint8_t method = 0, const std::string& password = "",
                                 bool makeDefault = false)
    {
        TLocalInstallRequest request;
        request.Partition = std::make_shared<TPartitionInfo>();
        request.Partition->Letter = "C:";
        request.BootMethod = method;
        request.MenuTitle = "Veltra_WinPE";
        request.MenuPassword = password;
        request.HotKey = "F11";
        request.WaitTime = 7;
        request.MakeDefault = makeDefault;
        return request;
    }

    // The task's message; Stages gets the stage texts.
    std::string Install(const TLocalInstallRequest& request)
    {
        // The task has no thread running; local.Install runs on the caller, and an empty LastError
        // means success.
        TTaskThread task(*worker, tkInstallLocal);
        Watch(task);
        local.Install(task, request);
        return task.LastError;
    }
    std::string Remove(std::uint8_t origin, bool full)
    {
        TTaskThread task(*worker, tkRemoveLocal);
        Watch(task);
        TLocalRemoveRequest request;
        // Origin and FullRemoval decide what the removal takes (see TheRemovalByOrigin).
        request.Origin = origin;
        request.FullRemoval = full;
        local.Remove(task, request);
        return task.LastError;
    }

    bool Exists(const std::string& path) { return env.FileExists(path) || env.DirectoryExists(path); }
    std::string Read(const std::string& path)
    {
        std::string bytes;
        env.ReadFile(path, bytes);
        return bytes;
    }
    // Every file and folder below the volume's root, for before/after comparisons.
    std::vector<std::string> Tree(const std::string& root)
    {
        // Sorted host paths, so two listings compare equal whatever order the directory iterator
        // returns.
        std::vector<std::string> list;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(HostPath(root)))
            list.push_back(entry.path().string());
        std::sort(list.begin(), list.end());
        return list;
    }

    TTempFolder stage;
    TMachineEnv env;
    // The drives and the program file come before the configuration reads them.
    bool prepared_ = [this] {
        env.AddDrive("D:\\", TFakeAppEnvironment::TDrive{.Available = 10ull << 30});
        env.AddDrive("S:\\", TFakeAppEnvironment::TDrive{.Available = 100ull << 20});
        env.Exe = "C:\\Tools\\Veltra.exe";
        env.Put(env.Exe, "program");
        return true;
    }();
    std::unique_ptr<TAppConfig> config = std::make_unique<TAppConfig>(env);
    TFakeBcd bcd;
    TFakeGrub grub{env};
    TFakeFlags flags;
    TFakeBootPartition boot;
    TFakeIso iso{env};
    std::unique_ptr<TSevenZipClass> sevenZip = std::make_unique<TSevenZipClass>(*config, env);
    // The chooser keeps only SUPPORT.IMG of UD.7z's images, so OTHER.IMG is never installed.
    TSevenZipLocal archives{*sevenZip, *config, [] { return std::vector<std::string>{"SUPPORT.IMG"}; }};
    TVersionMarker marker{env, "2.1.0.7", ""};
    TLocalWimOverFake wim;
    // windows8 answers TLocalMode's system question. answer is the reply to each question, and
    // every question is kept in questions.
    bool windows8 = true;
    std::vector<std::string> questions;
    bool answer = true;
    TLocalMode local{TLocalModeServices{*config,
                                        env,
                                        env,
                                        bcd,
                                        grub,
                                        flags,
                                        boot,
                                        iso,
                                        archives,
                                        marker,
                                        [this] { return windows8; },
                                        [this](const std::string& text) {
                                            questions.push_back(text);
                                            return answer;
                                        },
                                        {},
                                        &wim}};
    std::vector<std::string> Stages;

private:
    void Watch(TTaskThread& task)
    {
        // Every progress text is appended, including the final one, so tests can compare the full
        // sequence.
        task.OnTaskProgress = [this](TTaskThread&, const TProgressInfo& info) {
            Stages.push_back(info.Text);
        };
    }
    // Writes the files under stage/name, makes sure the program's file folder exists, then packs
    // them with the archive password. The hash is recorded only if packing succeeded.
    bool Pack(const std::string& name, std::initializer_list<std::pair<std::string, std::string>> files,
              const std::string& archive)
    {
        for (const auto& [file, bytes] : files) {
            const std::filesystem::path path(TTempFolder::ToU8(stage.Path(name + "/" + file)));
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }
        env.ForceFolder(ExcludeTrailing(config->FileDir));
        if (!PackWith7z(stage.Path(name), HostPath(config->FileDir + archive), kPassword))
            return false;
        config->RecordFileHash(config->FileDir + archive);
        return true;
    }
    static std::string ExcludeTrailing(const std::string& folder)
    {
        // Drops the last character. FileDir ends in a separator, so this gives the folder without
        // it for ForceFolder.
        return folder.substr(0, folder.size() - 1);
    }

    TQueuedUiDispatcher ui;
    TWorkServices services;
    std::unique_ptr<TWorkThread> worker;
    bool ready_ = false;
};

class LocalModeTest : public ::testing::Test {
protected:
    // Each test gets a fresh rig, and an archive that failed to pack stops the test at once.
    void SetUp() override { ASSERT_TRUE(rig.Ready()); }
    TLocalRig rig;
};

// The install sets all three attributes together, so tests compare the whole value.
constexpr std::uint32_t kHidden = kAttrSystem | kAttrHidden | kAttrReadOnly;

TEST_F(LocalModeTest, BiosMenuWithoutPasswordBootsTheImageFromARamdisk)
{
    // A picture in the user's Custom folder is copied into IVLT as Desk.jpg.
    rig.env.Put("C:\\Users\\u\\AppData\\Roaming\\Veltra\\Custom\\Desk.jpg", "my picture");
    const std::string before = rig.bcd.Snapshot();
    const std::vector<std::string> tree = rig.Tree("C:\\");
    const std::vector<std::string> bootTree = rig.Tree("S:\\");

    EXPECT_EQ(rig.Install(rig.Request()), "");

    EXPECT_EQ(rig.Read("C:\\IVLT\\Boot.sdi"), "sdi");
    EXPECT_EQ(rig.Read("C:\\IVLT\\10PE64.wim"), "image 10PE64.wim");
    EXPECT_EQ(rig.Read("C:\\IVLT\\ExTools.wim"), "tools image");
    EXPECT_EQ(rig.Read("C:\\IVLT\\IMGS\\SUPPORT.IMG"), "support");
    // Only the chooser's SUPPORT.IMG comes out of UD.7z.
    EXPECT_FALSE(rig.Exists("C:\\IVLT\\IMGS\\OTHER.IMG"));
    EXPECT_EQ(rig.Read("C:\\IVLT\\VLTDRV\\NET\\net.inf"), "driver");
    EXPECT_EQ(rig.Read("C:\\IVLT\\Desk.jpg"), "my picture");
    EXPECT_TRUE(rig.Exists("C:\\IVLT\\" + rig.marker.FileName()));
    EXPECT_FALSE(rig.Exists("C:\\IVLT\\10PEx64.iso"));
    EXPECT_FALSE(rig.Exists("S:\\grvlt"));
    EXPECT_EQ(rig.env.Attribute("C:\\IVLT"), kHidden);
    EXPECT_EQ(rig.env.Attribute("C:\\IVLT\\VLTDRV\\NET\\net.inf"), kHidden);

    const std::string ramdisk = "ramdisk=[C:]\\IVLT\\10PE64.wim,"s + RamdiskOptionsId;
    EXPECT_EQ(rig.bcd.Value(RamdiskOptionsId, "ramdisksdidevice"), "partition=C:");
    EXPECT_EQ(rig.bcd.Value(RamdiskOptionsId, "ramdisksdipath"), "\\IVLT\\Boot.sdi");
    EXPECT_EQ(rig.bcd.Find(LocalEntryId)->Application, "OSLOADER");
    EXPECT_EQ(rig.bcd.Value(LocalEntryId, "description"), "Veltra_WinPE");
    EXPECT_EQ(rig.bcd.Value(LocalEntryId, "device"), ramdisk);
    EXPECT_EQ(rig.bcd.Value(LocalEntryId, "osdevice"), ramdisk);
    EXPECT_EQ(rig.bcd.Value(LocalEntryId, "path"), "\\windows\\system32\\boot\\winload.exe");
    EXPECT_EQ(rig.bcd.Value(LocalEntryId, "systemroot"), "\\windows");
    EXPECT_EQ(rig.bcd.Value(LocalEntryId, "locale"), "zh-CN");
    EXPECT_EQ(rig.bcd.Value(LocalEntryId, "winpe"), "Yes");
    EXPECT_EQ(rig.bcd.Value(LocalEntryId, "detecthal"), "Yes");
    EXPECT_EQ(rig.bcd.Value("{bootmgr}", "nointegritychecks"), "Yes");
    // On Windows 8 and later the install switches the menu policy to Legacy. The removal sets it
    // to Standard.
    EXPECT_EQ(rig.bcd.Value("{current}", "bootmenupolicy"), "Legacy");
    EXPECT_EQ(rig.bcd.Timeout, 7);
    EXPECT_EQ(rig.bcd.DisplayOrder.back(), LocalEntryId);
    EXPECT_EQ(rig.bcd.Default, TFakeBcd().Default) << "not asked to become the default";
    // A mount of the boot partition during the task must be undone by its end.
    EXPECT_EQ(rig.boot.Mounted, 0);

    EXPECT_EQ(rig.Stages.front(), "正在初始化，请稍候...");
    EXPECT_EQ(rig.Stages, (std::vector<std::string>{"正在初始化，请稍候...", "正在清理旧的启动项，请稍候...",
                                                    "正在安装Veltra相关文件...", "正在增加Veltra启动项...",
                                                    "正在配置外置程序，请稍候...",
                                                    "正在进行最后处理，请稍候...", "完成"}));
    EXPECT_EQ(rig.local.GetLocalBootState(), lbsPresent);
    // GetLocalBootState, run during the install, saved the default's real identifier in the flags.
    EXPECT_EQ(rig.flags.Default, TFakeBcd().Default) << "the current default, by its real identifier";

    // Marking the flag by hand lets the test see the removal clear it.
    rig.flags.Installed = true;
    rig.Stages.clear();
    EXPECT_EQ(rig.Remove(0, true), "");
    EXPECT_EQ(rig.Stages, (std::vector<std::string>{"正在删除Veltra相关文件...",
                                                    "正在删除Veltra启动项，请稍候...", "完成"}));
    EXPECT_FALSE(rig.flags.Installed);
    EXPECT_EQ(rig.flags.Cached, lbsAbsent);
    EXPECT_EQ(rig.local.GetLocalBootState(), lbsAbsent);
    // The store as before but the policy the removal puts back.
    EXPECT_EQ(rig.bcd.Value("{current}", "bootmenupolicy"), "Standard");
    // The three values a removal leaves are undone by hand, so the rest of the store must equal
    // the snapshot taken before.
    rig.bcd.DeleteValue("", "{current}", "bootmenupolicy");
    rig.bcd.DeleteValue("", "{bootmgr}", "nointegritychecks");
    rig.bcd.Timeout = 30;
    EXPECT_EQ(rig.bcd.Snapshot(), before);
    // The install leaves no file behind on C: or S:, the picture's source included.
    EXPECT_EQ(rig.Tree("C:\\"), tree);
    EXPECT_EQ(rig.Tree("S:\\"), bootTree);
}

// The tools image as a real WIM of the given files; its bytes.
std::string ToolsWim(TLocalRig& rig, const std::vector<std::string>& files)
{
    // Each listed file is written as "tool <name>" under stage/tools. wimlib-imagex captures the
    // folder as image "tools". A nonzero exit fails the test, and the WIM's bytes are returned.
    const std::string source = rig.stage.Path("tools");
    for (const std::string& file : files) {
        std::filesystem::create_directories(std::filesystem::path(source + "/" + file).parent_path());
        rig.stage.Write("tools/" + file, "tool " + file);
    }
    const std::string wim = rig.stage.Path("ExTools.wim");
    int status = -1;
    const std::string output = Shell("wimlib-imagex capture " + ShellQuote(source) +
                                                       " " + ShellQuote(wim) + " tools",
                                                   &status);
    EXPECT_EQ(status, 0) << output;
    std::ifstream in(wim, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ImageListing(const std::string& wim)
{
    // Lists image 1 of the WIM at the program path's host location.
    return Shell("wimlib-imagex dir " + ShellQuote(HostPath(wim)) + " 1");
}

TEST_F(LocalModeTest, SupportImagesGoIntoTheToolsImageBesideAPickedFile)
{
    rig.Record(rig.config->ExToolsWim, ToolsWim(rig, {"Tools/x.exe", "Tools/y.exe"}));
    EXPECT_EQ(rig.Install(rig.Request()), "");
    // wimgapi is loaded once, from the program's bin folder.
    EXPECT_EQ(rig.wim.Loads, (std::vector<std::string>{rig.config->BinDir + "wimgapi.dll"}));
    EXPECT_EQ(rig.wim.Calls, (std::vector<std::string>{"mount 1", "commit 1"}));
    // Two files offer one choice, so the last file listed is never picked. With RandomBelow
    // returning 0, the support image goes beside x.exe.
    EXPECT_EQ(rig.wim.Counts, (std::vector<std::uint32_t>{1})) << "never the last file listed";
    EXPECT_NE(ImageListing("C:\\IVLT\\ExTools.wim").find("/Tools/SUPPORT.IMG"), std::string::npos);
    EXPECT_FALSE(rig.Exists("C:\\IVLT\\IMGS"));
    // The copy of the tools image kept in the temporary folder for a rollback is deleted once the
    // commit succeeds.
    EXPECT_FALSE(rig.Exists(rig.config->TempDir + "ExTools.wim")) << "the kept copy is gone";
}

TEST_F(LocalModeTest, ToolsImageWithoutAFreeNameIsLeftAsItWas)
{
    // Whichever comes first, its ".IMG" name is taken.
    const std::string bytes = ToolsWim(rig, {"A/x.exe", "A/x.IMG"});
    rig.Record(rig.config->ExToolsWim, bytes);
    EXPECT_EQ(rig.Install(rig.Request()), "");
    EXPECT_EQ(rig.wim.Calls, (std::vector<std::string>{"mount 1", "discard 1"}));
    // One choice is offered per file. With none usable, the image is discarded, not committed.
    EXPECT_EQ(rig.wim.Counts, (std::vector<std::uint32_t>{1, 1})) << "one try per file";
    EXPECT_EQ(ImageListing("C:\\IVLT\\ExTools.wim").find("SUPPORT"), std::string::npos);
    EXPECT_FALSE(rig.Exists("C:\\IVLT\\IMGS"));
}

TEST_F(LocalModeTest, ToolsImageFailuresPutTheImagesBesideIt)
{
    const std::string bytes = ToolsWim(rig, {"Tools/x.exe", "Tools/y.exe"});
    struct TCase {
        const char* Name;
        std::function<void(TLocalRig&)> Set;
        std::vector<std::string> Calls;
    };
    const TCase cases[] = {
        {"little memory", [](TLocalRig& r) { r.env.MemoryMiB = 2303; }, {}},
        {"no BCD", [](TLocalRig& r) { r.bcd.Uses = false; }, {}},
        {"library not loaded", [](TLocalRig& r) { r.wim.LoadWorks = false; }, {}},
        {"mount fails", [](TLocalRig& r) { r.wim.api.Failing["MountImage"] = 5; }, {"mount 1"}},
        {"commit fails",
         [](TLocalRig& r) { r.wim.api.Failing["UnmountImage"] = 5; },
         {"mount 1", "commit 1"}},
        {"commit fails after writing",
         [](TLocalRig& r) { r.wim.api.FailAfterCommit = 5; },
         {"mount 1", "commit 1"}},
        {"nothing to copy",
         [](TLocalRig& r) { r.env.RemoveFile(r.config->FileDir + "UD.7z"); },
         {"mount 1", "discard 1"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLocalRig fresh;
        ASSERT_TRUE(fresh.Ready());
        // Each rig gets the same real tools image so the kept copy can be compared byte for byte.
        fresh.Record(fresh.config->ExToolsWim, bytes);
        c.Set(fresh);
        fresh.Install(fresh.Request());
        EXPECT_EQ(fresh.wim.Calls, c.Calls);
        // In every case the tools image on C: is exactly the original, and the temporary copy is
        // gone.
        EXPECT_TRUE(fresh.Read("C:\\IVLT\\ExTools.wim") == bytes) << "the kept copy is back";
        EXPECT_FALSE(fresh.Exists(fresh.config->TempDir + "ExTools.wim"));
        // With UD.7z gone there is no support image to put beside the tools image.
        if (std::string(c.Name) != "nothing to copy") {
            EXPECT_EQ(fresh.Read("C:\\IVLT\\IMGS\\SUPPORT.IMG"), "support");
        }
    }
}

TEST_F(LocalModeTest, MenuWithPasswordBootsAnIsoThroughTheLoaderAtTheBootPartition)
{
    // The spaces at both ends of the password are dropped; the space inside is kept, as the
    // loader's password line shows.
    EXPECT_EQ(rig.Install(rig.Request(0, " a b ", true)), "");

    const std::string iso = rig.Read("C:\\IVLT\\10PEx64.iso");
    EXPECT_EQ(iso.rfind("cd-boot-sector\n", 0), 0u) << iso;
    EXPECT_NE(iso.find("winpe_x64.wim=image 10PE64.wim"), std::string::npos) << iso;
    // The ISO carries the archive's ready-made 64-bit store.
    EXPECT_NE(iso.find("boot\\BCD=ready 64"), std::string::npos) << "the ready-made store: " << iso;
    EXPECT_FALSE(rig.Exists("C:\\IVLT\\10PE64.wim"));
    EXPECT_FALSE(rig.Exists(rig.config->TempDir + "grvlt")) << "the loader's working copy is gone";

    const std::string loader = rig.Read("S:\\grvlt");
    // The password line sits right above the ISO entry.
    EXPECT_NE(loader.find("password=a b\ntitle PE 2"), std::string::npos) << loader;
    EXPECT_NE(loader.find("map --mem /IVLT/10PEx64.iso"), std::string::npos) << loader;
    EXPECT_EQ(loader.find("title PE 1"), std::string::npos) << "entry 1 is version 1's";
    EXPECT_EQ(loader.find("grldr"), std::string::npos);
    EXPECT_EQ(loader.find("GRLDR"), std::string::npos);
    // The loader's own name inside its code is renamed to grvlt as well.
    EXPECT_NE(loader.find("GRVLT\0\0loader code grvlt"s), std::string::npos);
    EXPECT_EQ(rig.env.Attribute("S:\\grvlt"), kHidden) << "the loader at the boot partition's root is hidden";

    EXPECT_EQ(rig.bcd.Find(LocalEntryId)->Application, "BOOTSECTOR");
    EXPECT_EQ(rig.bcd.Value(LocalEntryId, "device"), "boot");
    EXPECT_EQ(rig.bcd.Value(LocalEntryId, "path"), "\\grvlt");
    EXPECT_EQ(rig.bcd.Find(RamdiskOptionsId), nullptr);
    EXPECT_EQ(rig.bcd.Default, LocalEntryId);
    EXPECT_EQ(rig.bcd.Timeout, 7);
    // A menu install with a password writes nothing to the MBR.
    EXPECT_TRUE(rig.grub.Installs.empty());
    // Only the loader entry exists: it alone decides.
    EXPECT_EQ(rig.local.GetLocalBootState(), lbsDefault);
}

TEST_F(LocalModeTest, HotKeyPutsTheLoaderIntoTheMbrAndTheRemovalTakesItOut)
{
    EXPECT_EQ(rig.Install(rig.Request(1)), "");
    // A single grubinst call, carrying the request's hot key and its wait of 7 seconds.
    EXPECT_EQ(rig.grub.Installs, std::vector<std::string>{"0 grvlt [] F11 7"});
    EXPECT_TRUE(rig.Exists("S:\\grvlt"));
    EXPECT_EQ(rig.bcd.Find(LocalEntryId), nullptr) << "no menu entry for a hot key";
    EXPECT_TRUE(rig.local.MbrInstalled());

    EXPECT_EQ(rig.Remove(0, true), "");
    EXPECT_FALSE(rig.grub.Mbr);
    EXPECT_FALSE(rig.Exists("S:\\grvlt"));
    EXPECT_FALSE(rig.Exists("C:\\IVLT"));
}

TEST_F(LocalModeTest, UefiMachineLoadsTheEfiLoaderAndOffersANewerBootManager)
{
    // A UEFI machine on Windows 7 with a boot manager of version 6.1.7601 triggers the question.
    rig.env.Uefi = true;
    rig.windows8 = false;
    rig.env.Put("S:\\EFI\\Microsoft\\Boot\\bootmgfw.efi", "old boot manager");
    rig.env.Versions["S:\\EFI\\Microsoft\\Boot\\bootmgfw.efi"] = "6.1.7601.17514";

    EXPECT_EQ(rig.Install(rig.Request()), "");
    EXPECT_EQ(rig.bcd.Value(LocalEntryId, "path"), "\\windows\\system32\\boot\\winload.efi");
    ASSERT_EQ(rig.questions.size(), 1u);
    EXPECT_NE(rig.questions[0].find("当前系统UEFI引导文件较旧"), std::string::npos);
    EXPECT_EQ(rig.Read("S:\\EFI\\Microsoft\\Boot\\bootmgfw.efi"), "new boot manager");
    EXPECT_EQ(rig.bcd.Value("{current}", "bootmenupolicy"), "<none>") << "Windows 7 knows no policy";

    // A manager of the needed version, or a newer system, asks nothing.
    rig.questions.clear();
    // A boot manager of version 10.0.17134.1 asks nothing. Neither does an old one on a system
    // that answers windows8.
    rig.env.Versions["S:\\EFI\\Microsoft\\Boot\\bootmgfw.efi"] = "10.0.17134.1";
    EXPECT_EQ(rig.Install(rig.Request()), "");
    rig.windows8 = true;
    rig.env.Versions["S:\\EFI\\Microsoft\\Boot\\bootmgfw.efi"] = "6.1";
    EXPECT_EQ(rig.Install(rig.Request()), "");
    EXPECT_TRUE(rig.questions.empty());
}

TEST_F(LocalModeTest, WindowsXpVersionOneBootsThroughBootIni)
{
    // With no store in use and version 1, boot.ini is the only menu there is.
    rig.bcd.Uses = false;
    rig.config->WinPEVer = 1;
    rig.env.Put("S:\\boot.ini",
                "[boot loader]\r\ntimeout=30\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n"
                "[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"XP\"\r\n");
    const std::string iniBefore = rig.Read("S:\\boot.ini");
    EXPECT_EQ(rig.local.GetLocalBootState(), lbsAbsent);
    // Reading the state already stored boot.ini's default in the flags.
    EXPECT_EQ(rig.flags.Default, "multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS");

    EXPECT_EQ(rig.Install(rig.Request(0, "", true)), "");
    EXPECT_EQ(rig.Read("S:\\Boot\\NTD.COM"), "ntd");
    EXPECT_EQ(rig.Read("S:\\Boot\\SETUPL03.BIN"), "setup");
    // Only the first rdpath line, whatever the case of its key, now points at the image. The
    // second line stays as it was, lower-cased key aside.
    EXPECT_EQ(rig.Read("S:\\Boot\\W2K3"), "[SetupData]\r\nrdpath=\\IVLT\\03PE.wim\r\nrdpath=\\BOOT\\x\r\n");
    EXPECT_FALSE(rig.Exists("C:\\IVLT\\W2K3"));
    EXPECT_EQ(rig.Read("C:\\IVLT\\WINNT.SIF"), "sif");
    EXPECT_EQ(rig.Read("C:\\IVLT\\03PE.wim"), "image 03PE.wim");
    EXPECT_EQ(rig.Read("C:\\IVLT\\SRS\\F6IMG"), "drivers");
    EXPECT_FALSE(rig.Exists("C:\\IVLT\\03PE.iso"));
    EXPECT_EQ(ProfileRead("S:\\boot.ini", "operating systems", "C:\\grvlt"), "Veltra_WinPE");
    // MakeDefault makes the loader line boot.ini's default, and its timeout becomes the request's
    // 7.
    EXPECT_EQ(ProfileRead("S:\\boot.ini", "boot loader", "default"), "C:\\grvlt");
    EXPECT_EQ(ProfileRead("S:\\boot.ini", "boot loader", "timeout"), "7");
    const std::string loader = rig.Read("S:\\grvlt");
    EXPECT_NE(loader.find("command /IVLT/SRS/F6IMG /IVLT/SRS\n"), std::string::npos) << loader;
    EXPECT_EQ(loader.find("title PE 2"), std::string::npos);
    for (const char* file : {"S:\\grvlt", "S:\\boot.ini", "S:\\Boot\\W2K3", "C:\\IVLT\\SRS\\F6IMG"})
        EXPECT_EQ(rig.env.Attribute(file), kHidden) << file;
    EXPECT_EQ(rig.Stages[4], "正在配置外置程序...");
    // The loader line is the default, so the state is lbsDefault.
    EXPECT_EQ(rig.local.GetLocalBootState(), lbsDefault);

    EXPECT_EQ(rig.Remove(0, true), "");
    EXPECT_FALSE(rig.Exists("S:\\Boot"));
    EXPECT_FALSE(rig.Exists("S:\\grvlt"));
    EXPECT_FALSE(rig.Exists("C:\\IVLT"));
    // boot.ini keeps its attributes after its line is taken out, and its old default returns.
    EXPECT_EQ(rig.env.Attribute("S:\\boot.ini"), kHidden);
    EXPECT_FALSE(ProfileRead("S:\\boot.ini", "operating systems", "C:\\grvlt").has_value());
    EXPECT_EQ(ProfileRead("S:\\boot.ini", "boot loader", "default"),
              "multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS");
    EXPECT_EQ(rig.local.GetLocalBootState(), lbsAbsent);
}

TEST_F(LocalModeTest, VersionOneOnABcdSystemBootsItsIsoThroughTheLoader)
{
    rig.config->WinPEVer = 1;
    EXPECT_EQ(rig.Install(rig.Request(0, "", true)), "");
    const std::string iso = rig.Read("C:\\IVLT\\03PE.iso");
    // Version 1 builds its ISO with the loader as boot file and the WIM under boot.
    EXPECT_EQ(iso.rfind("grldr-booting\n", 0), 0u) << iso;
    EXPECT_NE(iso.find("boot\\03PE.wim=image 03PE.wim"), std::string::npos) << iso;
    EXPECT_NE(rig.Read("S:\\grvlt").find("/IVLT/03PE.iso"), std::string::npos);
    EXPECT_EQ(rig.bcd.Find(LocalEntryId)->Application, "BOOTSECTOR");
    EXPECT_EQ(rig.bcd.Default, LocalEntryId);
    EXPECT_EQ(rig.bcd.Value("{bootmgr}", "nointegritychecks"), "Yes") << "the menu was finished";
}

TEST_F(LocalModeTest, TheGenericStoreIsEditedWhenNoReadyMadeOneComesWithTheArchive)
{
    // Version 2's ready-made store is taken away from the unpacked archive by
    // an archive that lacks it.
    rig.config->WinPEVer = 2;
    ASSERT_TRUE(PackWith7z(rig.stage.Path("boot"), HostPath(rig.config->FileDir + "Boot2.7z"), kPassword));
    // The x86 ready-made store is deleted from the staged tree and Boot.7z is repacked without it,
    // then its new hash is recorded.
    std::filesystem::remove(TTempFolder::ToU8(rig.stage.Path("boot/BCD/UD_8PEx86")));
    std::filesystem::remove(HostPath(rig.config->FileDir + "Boot.7z"));
    ASSERT_TRUE(PackWith7z(rig.stage.Path("boot"), HostPath(rig.config->FileDir + "Boot.7z"), kPassword));
    std::filesystem::remove(HostPath(rig.config->FileDir + "Boot2.7z"));
    rig.config->RecordFileHash(rig.config->FileDir + "Boot.7z");

    EXPECT_EQ(rig.Install(rig.Request(0, "pw")), "");
    const std::string store = rig.config->TempDir + "BIOS\\NT6\\boot\\BCD";
    // The generic store from the unpacked archive gets three edits, in this order, before it goes
    // into the ISO.
    EXPECT_EQ(rig.bcd.StoreEdits,
              (std::vector<std::string>{store + " deletevalue " + kTemplateEntryId + " locale",
                                        store + " default " + kTemplateEntryId,
                                        store + " set {bootmgr} nointegritychecks=Yes"}));
    EXPECT_NE(rig.Read("C:\\IVLT\\8PEx86.iso").find("winpe_x86.wim=image 8PE32.wim"), std::string::npos);
}

TEST_F(LocalModeTest, InstallingAgainFirstRemovesTheFirstInstall)
{
    // The default is seen by GUID, so giving it back must turn it into the fake's own default
    // name.
    rig.flags.Default = kCurrentGuid;
    EXPECT_EQ(rig.Install(rig.Request(1, "pw", true)), "");
    ASSERT_TRUE(rig.grub.Mbr);
    ASSERT_TRUE(rig.Exists("C:\\IVLT\\10PEx64.iso"));

    // The second install first removes the first one: the MBR is restored and the loader and ISO
    // are deleted. Then the WIM and OSLOADER entry are made.
    EXPECT_EQ(rig.Install(rig.Request(0, "", false)), "");
    EXPECT_FALSE(rig.grub.Mbr);
    EXPECT_FALSE(rig.Exists("S:\\grvlt"));
    EXPECT_FALSE(rig.Exists("C:\\IVLT\\10PEx64.iso"));
    EXPECT_TRUE(rig.Exists("C:\\IVLT\\10PE64.wim"));
    EXPECT_EQ(rig.bcd.Default, TFakeBcd().Default) << "the previous default came back";
    EXPECT_EQ(rig.bcd.Find(LocalEntryId)->Application, "OSLOADER");
}

TEST_F(LocalModeTest, TheRemovalDeletesOnlyAMarkedFolderOnAFixedDisk)
{
    // A folder of the user's that happens to have the name: no marker.
    rig.env.Put("C:\\IVLT\\notes.txt", "mine");
    // The install writes into a folder of its name even without a marker, and marks it.
    EXPECT_EQ(rig.Install(rig.Request()), "") << "an unmarked folder does not stop the install";
    EXPECT_TRUE(rig.Exists("C:\\IVLT\\notes.txt")) << "the install writes beside it";
    EXPECT_EQ(rig.Remove(0, true), "");
    EXPECT_FALSE(rig.Exists("C:\\IVLT")) << "now marked by the install: removed";

    rig.env.Put("D:\\IVLT\\notes.txt", "mine");
    // An unmarked folder on D: is not the program's, so the removal leaves it.
    EXPECT_EQ(rig.Remove(0, true), "");
    EXPECT_EQ(rig.Read("D:\\IVLT\\notes.txt"), "mine");

    // On a removable volume a marked folder stays as well.
    rig.env.AddDrive("E:\\", TFakeAppEnvironment::TDrive{.Fixed = false, .Available = 1 << 30});
    // On E:, a removable volume, even a folder carrying the marker stays.
    rig.env.Put("E:\\IVLT\\Ver_2.1.0.7", "");
    EXPECT_EQ(rig.Remove(0, true), "");
    EXPECT_TRUE(rig.Exists("E:\\IVLT\\Ver_2.1.0.7"));
}

TEST_F(LocalModeTest, TheLocalFolderIsTheOneTheStoreNamesAndTheSystemStoreAnswersForAStoreThatIsNoHive)
{
    rig.env.Put("C:\\IVLT\\Ver_1.0.0.1", "");
    rig.env.Put("D:\\IVLT\\Ver_1.0.0.1", "");
    rig.env.Put("D:\\IVLT\\10PE64.wim", "image");
    rig.bcd.CreateEntry("", LocalEntryId, "OSLOADER", "old");
    rig.bcd.SetValue("", LocalEntryId, "device", "ramdisk=[D:]\\IVLT\\10PE64.wim,"s + RamdiskOptionsId);
    // Both folders are marked, and the local entry's ramdisk device names D:, so D: wins.
    EXPECT_EQ(rig.local.FindLocalFolder("S:\\"), "D:\\IVLT\\");

    // The boot partition's own store, when it is one, decides.
    rig.bcd.HiveDevices["S:\\BOOT\\BCD"] = "C:\\IVLT\\Ver_1.0.0.1";
    EXPECT_EQ(rig.local.FindLocalFolder("S:\\"), "C:\\IVLT\\");
    rig.bcd.HiveDevices.clear();

    // Without an entry the scan takes the first volume in drive order.
    rig.bcd.DeleteEntry("", LocalEntryId);
    EXPECT_EQ(rig.local.FindLocalFolder("S:\\"), "C:\\IVLT\\");
    rig.bcd.Uses = false;
    EXPECT_EQ(rig.local.FindLocalFolder("S:\\"), "C:\\IVLT\\");
}

TEST_F(LocalModeTest, HiddenFilesAreMadePlainBeforeTheyAreDeleted)
{
    EXPECT_EQ(rig.Install(rig.Request(0, "pw")), "");
    // Both files are system, hidden and read-only, yet the removal must still delete them.
    ASSERT_EQ(rig.env.Attribute("C:\\IVLT\\10PEx64.iso"), kHidden);
    ASSERT_EQ(rig.env.Attribute("S:\\grvlt"), kHidden);
    EXPECT_EQ(rig.Remove(0, true), "");
    EXPECT_FALSE(rig.Exists("C:\\IVLT"));
    EXPECT_FALSE(rig.Exists("S:\\grvlt"));
}

TEST_F(LocalModeTest, RemovalFailuresSayWhatStayed)
{
    EXPECT_EQ(rig.Install(rig.Request(1)), "");
    rig.flags.Installed = true;
    // The fake grubinst fails to restore the MBR, with "disk busy" in its output.
    rig.grub.RestoreFails = true;
    EXPECT_EQ(rig.Remove(0, true), "Grub4Dos 卸载失败。\r\n\r\ngrubinst: disk busy");
    EXPECT_TRUE(rig.flags.Installed);
    // A failed removal keeps the flag and drops the cached state, so the next read finds out
    // again.
    EXPECT_FALSE(rig.flags.Cached.has_value());
    // Inside an install the loader left in the MBR stops it with that message.
    rig.grub.Mbr = true;
    // The MBR still holds the loader, so the install's removal of the old one fails first and no
    // entry is created.
    EXPECT_EQ(rig.Install(rig.Request()), "Grub4Dos 卸载失败。\r\n\r\ngrubinst: disk busy");
    EXPECT_EQ(rig.bcd.Find(LocalEntryId), nullptr) << "nothing new was made";
    rig.grub.RestoreFails = false;

    rig.boot.MountFails = true;
    // A boot partition that cannot be mounted, or is absent, ends both tasks with the same
    // message.
    EXPECT_EQ(rig.Remove(0, true), "获取不到系统引导分区，请联系客服。");
    rig.boot.MountFails = false;
    rig.boot.Present = false;
    EXPECT_EQ(rig.Install(rig.Request()), "获取不到系统引导分区，请联系客服。");
}

TEST_F(LocalModeTest, AFolderThatCannotBeDeletedStopsTheRemovalAndTheInstall)
{
    EXPECT_EQ(rig.Install(rig.Request()), "");
    rig.flags.Installed = true;
    // A held file cannot be deleted. The message starts with the folder, and the entries and flag
    // stay with it.
    rig.env.Held.insert("C:\\IVLT\\10PE64.wim");
    const std::string message = rig.Remove(0, true);
    EXPECT_TRUE(rig.Exists("C:\\IVLT\\10PE64.wim"));
    EXPECT_EQ(message.rfind("C:\\IVLT 删除失败。\r\n\r\n", 0), 0u) << message;
    EXPECT_NE(rig.bcd.Find(LocalEntryId), nullptr) << "the entries stay with the folder";
    EXPECT_TRUE(rig.flags.Installed);

    EXPECT_EQ(rig.Install(rig.Request()).rfind("C:\\IVLT 删除失败。", 0), 0u);
    rig.env.Held.clear();
    // Any other failure of the old install's removal does not stop a new one.
    rig.boot.FailMounts = 1;
    EXPECT_EQ(rig.Install(rig.Request()), "");
    EXPECT_EQ(rig.boot.FailMounts, 0);
    EXPECT_EQ(rig.Read("C:\\IVLT\\Boot.sdi"), "sdi");
}

TEST_F(LocalModeTest, TheRemovalByOrigin)
{
    // From the page while a PE task is pending: only the flag goes.
    EXPECT_EQ(rig.Install(rig.Request(0, "", true)), "");
    rig.flags.Installed = true;
    const std::string installed = rig.bcd.Snapshot();
    // Origin 0 without full removal changes only the flag: the store, the files and the task's
    // record stay.
    EXPECT_EQ(rig.Remove(0, false), "");
    EXPECT_FALSE(rig.flags.Installed);
    EXPECT_EQ(rig.bcd.Snapshot(), installed);
    EXPECT_TRUE(rig.Exists("C:\\IVLT\\10PE64.wim"));
    EXPECT_FALSE(rig.flags.TaskCleared);

    // Cancelling the task while the user keeps local mode: the default goes back.
    rig.flags.Installed = true;
    rig.flags.Default = kCurrentGuid;
    // Origin 4 while the user keeps local mode clears the task and gives the default back. The
    // state becomes present and the entry stays.
    EXPECT_EQ(rig.Remove(4, false), "");
    EXPECT_TRUE(rig.flags.TaskCleared);
    EXPECT_EQ(rig.flags.Cached, lbsPresent);
    EXPECT_TRUE(rig.flags.Installed);
    EXPECT_EQ(rig.bcd.Default, TFakeBcd().Default);
    EXPECT_NE(rig.bcd.Find(LocalEntryId), nullptr);

    // A failed cancel keeps the task's record.
    rig.flags.TaskCleared = false;
    rig.boot.MountFails = true;
    // With the boot partition unmountable, the cancel fails, and the task's record must survive
    // it.
    EXPECT_NE(rig.Remove(4, true), "");
    EXPECT_FALSE(rig.flags.TaskCleared);
    rig.boot.MountFails = false;

    // Cancelling a task whose entry was there only for it: everything goes.
    EXPECT_EQ(rig.Remove(4, true), "");
    EXPECT_TRUE(rig.flags.TaskCleared);
    EXPECT_EQ(rig.flags.Cached, lbsAbsent);
    EXPECT_FALSE(rig.flags.Installed);
    EXPECT_FALSE(rig.Exists("C:\\IVLT"));
    EXPECT_EQ(rig.bcd.Find(LocalEntryId), nullptr);

    // Entries of earlier versions go with a full removal.
    rig.bcd.CreateEntry("", "{11111111-2222-3333-4444-555555555555}", "OSLOADER", kOldEntryDescription);
    rig.bcd.CreateEntry("", "{11111111-2222-3333-4444-666666666666}", "OSLOADER",
                        std::string(kOldEntryDescription) + " " + kOldEntrySite);
    EXPECT_EQ(rig.Remove(0, true), "");
    EXPECT_EQ(rig.bcd.Entries.size(), 2u);

    rig.Stages.clear();
    // Origins other than 0 and 4 run no stage at all.
    EXPECT_EQ(rig.Remove(2, true), "");
    EXPECT_TRUE(rig.Stages.empty()) << "other origins do nothing";
}

TEST_F(LocalModeTest, BootStateFromTheListings)
{
    const std::string guidHead =
        "Windows Boot Manager\n--------------------\nidentifier {9dea862c-5cdd-4e70-acc1-f32b344d4795}\n";
    const std::string normalHead = "Windows Boot Manager\n--------------------\nidentifier {bootmgr}\n";
    const std::string local = "Windows Boot Loader\n-------------------\nidentifier "s + LocalEntryId + "\n";
    const std::string ramdisk = "Device options\n--------------\nidentifier "s + RamdiskOptionsId + "\n";
    const std::string current = "Windows Boot Loader\n-------------------\nidentifier {current}\n";
    const std::string currentGuid =
        "Windows Boot Loader\n-------------------\nidentifier "s + kCurrentGuid + "\n";
    struct TCase {
        const char* Name;
        std::string Normal, Guid;
        TLocalBootState State;
        std::string Default; // what the flags hold afterwards ("old" untouched)
    };
    // Each case pairs the listing by alias with the listing by GUID. The default recorded in the
    // flags comes from the GUID listing, and it is kept only when the default is not the local
    // entry and the two listings line up after custom lines are dropped.
    const std::vector<TCase> cases{
        {"present, windows default", normalHead + "default {current}\n" + current + ramdisk + local,
         guidHead + "default "s + kCurrentGuid + "\n" + currentGuid + ramdisk + local, lbsPresent,
         kCurrentGuid},
        {"default by alias",
         normalHead + "default {default}\n" + current + ramdisk +
             "Windows Boot Loader\n---\nidentifier {default}\n",
         guidHead + "default "s + LocalEntryId + "\n" + currentGuid + ramdisk + local, lbsDefault, "old"},
        {"default by guid", normalHead + "default "s + LocalEntryId + "\n" + current + local,
         guidHead + "default "s + LocalEntryId + "\n" + currentGuid + local, lbsDefault, "old"},
        {"only the ramdisk entry", normalHead + "default {current}\n" + current + ramdisk,
         guidHead + "default "s + kCurrentGuid + "\n" + currentGuid + ramdisk, lbsAbsent, kCurrentGuid},
        {"identifier named in a value only",
         normalHead + "default {current}\n" + current + "device "s + LocalEntryId + "\n",
         guidHead + "default "s + kCurrentGuid + "\n" + currentGuid + "device "s + LocalEntryId + "\n",
         lbsAbsent, kCurrentGuid},
        {"no default line", normalHead + current + local, guidHead + currentGuid + local, lbsPresent, "old"},
        {"custom lines dropped", normalHead + "custom:12000004 x\ndefault {current}\n" + current + local,
         guidHead + "default "s + kCurrentGuid + "\n" + currentGuid + local, lbsPresent, kCurrentGuid},
        {"unequal lengths", normalHead + "default {current}\n" + current + local + "extra line\n",
         guidHead + "default "s + kCurrentGuid + "\n" + currentGuid + local, lbsPresent, "old"},
    };
    for (const TCase& c : cases) {
        rig.flags.Default = "old";
        rig.bcd.NormalText = c.Normal;
        rig.bcd.GuidText = c.Guid;
        // An identifier that appears only as a value counts as no entry, and a ramdisk entry alone
        // does not make local mode present.
        EXPECT_EQ(rig.local.GetLocalBootState(), c.State) << c.Name;
        EXPECT_EQ(rig.flags.Default, c.Default) << c.Name;
    }
}

TEST_F(LocalModeTest, SilentEndsOfTheInstallCarryAMessage)
{
    struct TCase {
        const char* Name;
        std::function<void(TLocalRig&)> Break;
        TLocalInstallRequest (*Request)(TLocalRig&);
        std::string Message;
    };
    // menu takes the ramdisk path and password takes the ISO path. The same broken create gives a
    // different message on each.
    const auto menu = [](TLocalRig& machine) { return machine.Request(); };
    const auto password = [](TLocalRig& machine) { return machine.Request(0, "pw"); };
    const std::vector<TCase> cases{
        {"image absent",
         [](TLocalRig& machine) { machine.env.RemoveFile(machine.config->FileDir + "10PE64.wim"); }, menu,
         "文件校验失败，请重新下载。"},
        {"boot archive unreadable",
         [](TLocalRig& machine) {
             const std::string archive = machine.config->FileDir + "Boot.7z";
             machine.env.RemoveFile(archive);
             ASSERT_TRUE(PackWith7z(machine.stage.Path("boot"), HostPath(archive), "another password"));
             machine.config->RecordFileHash(archive);
         },
         menu, "Boot.7z 解压失败。\r\n\r\n"},
        {"loader missing",
         [](TLocalRig& machine) { machine.iso.Loader = "C:\\Tools\\Data\\Bin\\Oscdimg\\none"; }, password,
         "grvlt 复制失败。\r\n\r\n"},
        {"menu edit refused", [](TLocalRig& machine) { machine.grub.EditFails = true; }, password,
         "grvlt 修改失败。"},
        {"iso not built", [](TLocalRig& machine) { machine.iso.Fails = true; }, password,
         "10PEx64.iso 创建失败。\r\n\r\noscdimg: out of space"},
        {"loader entry refused", [](TLocalRig& machine) { machine.bcd.Failing.insert("create"); }, password,
         "启动项创建失败。"},
        {"ramdisk entry refused", [](TLocalRig& machine) { machine.bcd.Failing.insert("create"); }, menu,
         "增加启动项失败。\r\n\r\nThe system cannot find the file specified."},
        {"mbr refused", [](TLocalRig& machine) { machine.grub.InstallFails = true; },
         [](TLocalRig& machine) { return machine.Request(1); },
         "Grub4Dos 安装失败。\r\n\r\ngrubinst: disk busy"},
    };
    for (const TCase& c : cases) {
        TLocalRig machine;
        ASSERT_TRUE(machine.Ready());
        // Each case breaks one thing on a fresh machine, then checks that the message appears, the
        // temporary folder is emptied and the boot partition is unmounted.
        c.Break(machine);
        const std::string message = machine.Install(c.Request(machine));
        EXPECT_EQ(message.substr(0, c.Message.size()), c.Message) << c.Name << ": " << message;
        EXPECT_FALSE(machine.Exists(machine.config->TempDir + "BIOS")) << c.Name << ": TempDir emptied";
        EXPECT_EQ(machine.boot.Mounted, 0) << c.Name;
    }
}

} // namespace
