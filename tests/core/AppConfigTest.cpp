/*
 * Checks TAppConfig against a TFakeAppEnvironment that each test fills with files, drives, file
 * versions, carried resources and a command line before it builds the configuration. Construction
 * already reads the Config settings and the Hash manifest, derives the folders and creates a
 * per-run temporary folder, so anything a test wants read must be in place first. Later calls such
 * as SetRoot, ChooseRoot, PrepareProgramFolder and CheckComponents act on that state. The tests
 * then check the configuration's fields and also what the environment saw written, removed,
 * reported in Messages or put in Selected.
 */
#include "core/AppConfig.h"

#include "base/SampledDigest.h"
#include "core/BuiltinManifest.h"
#include "core/Ini.h"
#include "platform/Digest.h"
#include "support/FakeAppEnvironment.h"

#include <gtest/gtest.h>

namespace {

// UTF-8 byte order mark that opens every Hash file the tests write, and that a saved manifest
// starts with again.
const std::string kBom = "\xEF\xBB\xBF";

// Hex MD5 of the given bytes, used to build manifest entries that match the file contents put into
// the environment.
std::string Md5(const std::string& bytes) { return DigestHex(TDigestKind::Md5, bytes); }

TEST(AppConfig, ConstructionReadsSettingsAndManifest)
{
    TFakeAppEnvironment env;
    // The program's name carries a channel after _m, and the test expects Channel to become 42ab
    // even though the Config file says 7.
    env.Exe = "C:\\Tools\\Veltra_m42ab.exe";
    env.Put("C:\\Tools\\Veltra_m42ab.exe", "program");
    env.Versions["C:\\Tools\\Veltra_m42ab.exe"] = "1.0.0.0";
    env.Put("C:\\Tools\\Data\\Config", "[Config]\r\nGeneral=1\r\nVersion=0.9.0.0\r\nChannel=7\r\nWinPEVer=2\r\n");
    // The Branch value has spaces around it, which the read trims. The 7za.dll entry's 0000 is
    // overwritten by the built-in fingerprint during construction.
    env.Put("C:\\Tools\\Data\\Hash", kBom + "Branch= {\"enable\":true} \r\nData\\Bin\\7za.dll=0000\r\nData\\Bin\\a.exe=ABCD\r\n");

    TAppConfig config(env);
    EXPECT_EQ(config.Root, "C:\\Tools\\");
    EXPECT_EQ(config.ConfigFile, "C:\\Tools\\Data\\Config");
    EXPECT_EQ(config.BinDir, "C:\\Tools\\Data\\Bin\\");
    EXPECT_EQ(config.ExToolsWim, "C:\\Tools\\Data\\File\\ExTools.wim");
    EXPECT_EQ(config.CustomDir, "C:\\Users\\u\\AppData\\Roaming\\Veltra\\Custom\\");
    EXPECT_EQ(config.PEToolsDir, config.TempDir + "PETools\\");
    // The per-run temporary folder already exists when construction returns.
    EXPECT_TRUE(env.DirectoryExists(config.TempDir));
    EXPECT_EQ(config.LoaderName, "grvlt");
    EXPECT_EQ(config.DesktopShortcut, "C:\\Users\\Public\\Desktop\\Veltra U盘启动工具.lnk");
    EXPECT_EQ(config.Branch, "{\"enable\":true}");
    EXPECT_TRUE(config.ManifestStored);
    // General=1 in the Config file goes with OnlineEdition here; the offline test further down
    // writes no Config file.
    EXPECT_TRUE(config.OnlineEdition);
    EXPECT_TRUE(config.VersionChanged);
    EXPECT_EQ(config.Channel, "42ab"); // the name wins over the key
    EXPECT_EQ(config.WinPEVer, 2);
    // The carried 7za.dll's fingerprint replaces the file's value; other entries stay.
    ASSERT_FALSE(BuiltinManifestEntries().empty());
    EXPECT_EQ(config.Manifest.Value("Data\\Bin\\7za.dll"), BuiltinManifestEntries()[0].digest);
    EXPECT_EQ(config.Manifest.Value("Data\\Bin\\a.exe"), "ABCD");

    // A second configuration built from the same environment must pick a different temporary
    // folder, and destroying it must leave the first one's folder in place.
    const std::string temp = config.TempDir;
    {
        TAppConfig other(env);
        EXPECT_NE(other.TempDir, temp); // every run has a folder of its own
    }
    EXPECT_TRUE(env.DirectoryExists(temp));
}

// ClearTempDir empties OtherDir while the temporary folder survives; only destroying the
// configuration removes the folder itself.
TEST(AppConfig, TempFolderGoesWithTheConfiguration)
{
    TFakeAppEnvironment env;
    std::string temp;
    {
        TAppConfig config(env);
        temp = config.TempDir;
        env.Put(config.OtherDir + "scratch.txt", "x");
        config.ClearTempDir();
        EXPECT_FALSE(env.FileExists(config.OtherDir + "scratch.txt"));
        EXPECT_TRUE(env.DirectoryExists(temp));
    }
    EXPECT_FALSE(env.DirectoryExists(temp));
}

TEST(AppConfig, VerifyFileIgnoresCaseAndNeedsAnEntry)
{
    TFakeAppEnvironment env;
    // Manifest names are relative to Root, which here is the default program's folder C:\Tools\,
    // so Data\Bin\tool.exe names this file.
    env.Put("C:\\Tools\\Data\\Bin\\tool.exe", "abc");
    env.Put("C:\\Tools\\Data\\Bin\\other.exe", "abc");
    // Names and digests both compare without regard to case.
    env.Put("C:\\Tools\\Data\\Hash", kBom + "DATA\\BIN\\TOOL.EXE=900150983cd24fb0d6963f7d28e17f72\r\n");
    // The listed digest matches the bytes abc written to tool.exe above, so that file verifies.
    TAppConfig config(env);
    EXPECT_TRUE(config.VerifyFile("C:\\Tools\\Data\\Bin\\tool.exe"));
    // other.exe has identical bytes but no entry, so a file without a listed digest fails
    // verification.
    EXPECT_FALSE(config.VerifyFile("C:\\Tools\\Data\\Bin\\other.exe"));
    // One changed byte changes the digest, so the same entry no longer matches.
    env.Put("C:\\Tools\\Data\\Bin\\tool.exe", "abd");
    EXPECT_FALSE(config.VerifyFile("C:\\Tools\\Data\\Bin\\tool.exe"));
}

TEST(AppConfig, SavingTheManifestSortsAndReplacesAReadOnlyFile)
{
    TFakeAppEnvironment env;
    env.Put("C:\\Tools\\Data\\Bin\\b.exe", "b");
    // Blank lines and a lower-case key in a read-only file: saving must drop the blank lines, keep
    // the key's case and clear the read-only flag.
    env.Put("C:\\Tools\\Data\\Hash", kBom + "\r\n\r\ndata\\bin\\z.exe=1\r\n\r\n");
    env.MakeReadOnly("C:\\Tools\\Data\\Hash");
    TAppConfig config(env);
    // RecordFileHash digests the file and stores the digest under the file's name relative to
    // Root. SetBranch then saves the whole manifest.
    config.RecordFileHash("C:\\Tools\\Data\\Bin\\b.exe");
    config.SetBranch("{\"v\":1}");
    EXPECT_FALSE(env.IsReadOnly("C:\\Tools\\Data\\Hash"));
    // Expected order after saving: the Branch line, the built-in 7za.dll entry, the recorded
    // b.exe, then the entry read from the file.
    const std::string expected = kBom + "Branch={\"v\":1}\r\n" + "Data\\Bin\\7za.dll=" +
                                 BuiltinManifestEntries()[0].digest + "\r\n" + "Data\\Bin\\b.exe=" + Md5("b") +
                                 "\r\n" + "data\\bin\\z.exe=1\r\n";
    EXPECT_EQ(env.Get("C:\\Tools\\Data\\Hash"), expected);
    EXPECT_TRUE(config.ManifestStored);

    // Turning ManifestStored off clears Branch in memory and rewrites the file without its Branch
    // line.
    config.SetManifestStored(false);
    EXPECT_EQ(config.Branch, "");
    EXPECT_EQ(env.Get("C:\\Tools\\Data\\Hash").find("Branch"), std::string::npos);
}

TEST(AppConfig, BranchIsNotSavedWhereTheManifestFolderIsMissing)
{
    TFakeAppEnvironment env;
    // No Data folder exists here, so SetBranch cannot save and the value lives only in memory
    // until a write that creates the folder.
    TAppConfig config(env);
    config.SetBranch("{\"v\":2}");
    EXPECT_EQ(config.Branch, "{\"v\":2}");
    EXPECT_FALSE(env.FileExists(config.HashFile));
    config.SetFileHash("C:\\Tools\\Data\\Bin\\x.exe", "AB"); // this one creates the folder
    EXPECT_TRUE(env.FileExists(config.HashFile));
}

TEST(AppConfig, CheckComponentsDropsStaleEntriesAndCleansOnlyItsOwnFolders)
{
    // Stale entries are names whose files are gone. Stray files in Data\Bin and Data\File are
    // deleted, while Data\Photos and the Config file are left alone.
    TFakeAppEnvironment env;
    env.Put("C:\\Tools\\Veltra.exe", "program");
    env.Put("C:\\Tools\\Data\\Bin\\good.exe", "good");
    env.Put("C:\\Tools\\Data\\Bin\\stray.exe", "stray");
    env.Put("C:\\Tools\\Data\\File\\stray.7z", "stray");
    env.Put("C:\\Tools\\Data\\Photos\\holiday.jpg", "mine");
    env.Put("C:\\Tools\\Data\\Config", "[Config]\r\n");
    // A 7za.dll whose bytes differ from the carried library; it is deleted after construction and
    // the check still succeeds without it.
    env.Put("C:\\Tools\\Data\\Bin\\7za.dll", "not the carried library");
    // good.exe and the program file match their entries, so gone.exe, whose file does not exist,
    // is the only stale entry.
    env.Put("C:\\Tools\\Data\\Hash", kBom + "Data\\Bin\\good.exe=" + Md5("good") + "\r\nData\\Bin\\gone.exe=AB\r\n" +
                                         "Veltra.exe=" + Md5("program") + "\r\n");
    env.Exe = "C:\\Tools\\Veltra.exe";
    {
        TAppConfig config(env);
        env.RemoveFile("C:\\Tools\\Data\\Bin\\7za.dll");
        EXPECT_TRUE(config.CheckComponents());
        EXPECT_FALSE(config.ComponentsDamaged);
        EXPECT_FALSE(config.Manifest.Has("Data\\Bin\\gone.exe"));
        EXPECT_FALSE(env.FileExists("C:\\Tools\\Data\\Bin\\stray.exe"));
        EXPECT_FALSE(env.FileExists("C:\\Tools\\Data\\File\\stray.7z"));
        EXPECT_TRUE(env.FileExists("C:\\Tools\\Data\\Photos\\holiday.jpg"));
        EXPECT_TRUE(env.FileExists("C:\\Tools\\Data\\Config"));

        // Corrupting a listed file makes the next check fail and sets ComponentsDamaged.
        env.Put("C:\\Tools\\Data\\Bin\\good.exe", "damaged");
        EXPECT_FALSE(config.CheckComponents());
        EXPECT_TRUE(config.ComponentsDamaged);
    }
    TFakeAppEnvironment empty;
    TAppConfig bare(empty);
    // With every entry gone, including the built-in one, the check has nothing to confirm and
    // returns false.
    bare.Manifest = TComponentManifest();
    EXPECT_FALSE(bare.CheckComponents());
}

// ChooseRoot searches the other drives. A Backup\System\Config.ini with a Veltra section marks a
// data root, and a folder holding Veltra.exe next to Data\Hash marks an installed copy.
TEST(AppConfig, ChooseRootFindsInstalledCopyAndDataRootOnTheDrives)
{
    TFakeAppEnvironment env;
    env.AddDrive("D:\\", TFakeAppEnvironment::TDrive{.Available = 50ull << 30});
    env.AddDrive("E:\\", TFakeAppEnvironment::TDrive{.Available = 90ull << 30});
    env.Exe = "C:\\Downloads\\Veltra.exe";
    env.Put(env.Exe, "program");
    env.Put("C:\\Downloads\\Data\\Config", "[Config]\r\nGeneral=1\r\n");
    env.Put("D:\\Backups\\Backup\\System\\Config.ini", "[Other]\r\n"); // neither the name nor the section
    env.Put("D:\\Saved\\Backup\\System\\Config.ini", "[Veltra]\r\nTask=1\r\n");
    env.Put("D:\\Apps\\Veltra.exe", "program");
    env.Put("D:\\Apps\\Data\\Hash", kBom);
    TAppConfig config(env);
    ASSERT_TRUE(config.OnlineEdition);
    EXPECT_TRUE(config.ChooseRoot());
    EXPECT_EQ(config.DataRoot, "D:\\Saved\\");
    EXPECT_EQ(config.BackupDir, "D:\\Saved\\Backup\\");
    // Found before the data root on the same drive, or else the search of D: ended there.
    EXPECT_TRUE(config.Root == "D:\\Apps\\" || config.Root == "E:\\Veltra\\") << config.Root;
}

// E: has far more space but is not fixed, so D: is chosen. The Veltra folder is created there and
// serves as both root and data root.
TEST(AppConfig, ChooseRootFallsBackToTheRoomiestFixedDrive)
{
    TFakeAppEnvironment env;
    env.AddDrive("D:\\", TFakeAppEnvironment::TDrive{.Available = 50ull << 30});
    env.AddDrive("E:\\", TFakeAppEnvironment::TDrive{.Fixed = false, .Available = 900ull << 30});
    env.Exe = "C:\\Downloads\\Veltra.exe";
    env.Put(env.Exe, "program");
    env.Put("C:\\Downloads\\Data\\Config", "[Config]\r\nGeneral=1\r\n");
    TAppConfig config(env);
    EXPECT_TRUE(config.ChooseRoot());
    EXPECT_EQ(config.Root, "D:\\Veltra\\");
    EXPECT_EQ(config.DataRoot, "D:\\Veltra\\");
    EXPECT_TRUE(env.DirectoryExists("D:\\Veltra"));
}

// Without a Config file the edition is offline, and ChooseRoot keeps the program's own folder as
// Root.
TEST(AppConfig, OfflineEditionKeepsItsOwnFolder)
{
    TFakeAppEnvironment env;
    env.Put(env.Exe, "program");
    TAppConfig config(env);
    EXPECT_TRUE(config.ChooseRoot());
    EXPECT_EQ(config.Root, "C:\\Tools\\");
}

TEST(AppConfig, RootBlockedByAFileWarnsSelectsItAndEnds)
{
    TFakeAppEnvironment env;
    env.Put(env.Exe, "program");
    // A file occupies the path of the folder that SetRoot would create.
    env.Put("C:\\Veltra", "a file where the folder should be");
    TAppConfig config(env);
    // SetRoot gives exactly one warning, hands the blocking path to the environment's selection
    // and ends the run, which the environment turns into a TTerminated exception.
    EXPECT_THROW(config.SetRoot("C:\\Veltra\\"), TFakeAppEnvironment::TTerminated);
    ASSERT_EQ(env.Messages.size(), 1u);
    EXPECT_EQ(env.Messages[0], "warning: 程序的工作目录因为存在同名文件无法创建，请重命名后再重试。");
    EXPECT_EQ(env.Selected, std::vector<std::string>{"C:\\Veltra"});
}

struct TPrepareFixture {
    TFakeAppEnvironment env;
    TPrepareFixture()
    {
        env.Exe = "C:\\Downloads\\Veltra_m9.exe";
        env.Put(env.Exe, "new program");
        env.Versions[env.Exe] = "2.0.0.0";
        env.Carried["7ZA"] = "carried library";
    }
};

TEST(AppConfig, PrepareCopiesItselfUnlessTheInstalledCopyIsNewer)
{
    // Each case sets the installed copy's version. Only a strictly newer installed copy is kept;
    // an equal one is overwritten.
    struct {
        const char* label;
        const char* installedVersion;
        bool replaced;
    } cases[] = {{"older copy replaced", "1.5.0.0", true},
                 {"newer copy kept", "3.0.0.0", false},
                 {"same version replaced", "2.0.0.0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TPrepareFixture f;
        f.env.AddDrive("D:\\", TFakeAppEnvironment::TDrive{});
        f.env.Put("D:\\Veltra\\Veltra.exe", "installed program");
        f.env.Versions["D:\\Veltra\\Veltra.exe"] = c.installedVersion;
        TAppConfig config(f.env);
        config.SetRoot("D:\\Veltra\\");
        EXPECT_TRUE(config.PrepareProgramFolder(true));
        EXPECT_EQ(f.env.Get("D:\\Veltra\\Veltra.exe"), c.replaced ? "new program" : "installed program");
        // Preparing also writes the channel taken from the program's name into the root's Config
        // file.
        EXPECT_EQ(ReadSetting(config.ConfigFile, "Config", "Channel", std::string()), "9");
    }
}

TEST(AppConfig, PrepareReportsAnUnusableRoot)
{
    TPrepareFixture f;
    f.env.Put("C:\\Blocked", "file");
    TAppConfig config(f.env);
    // Root is assigned directly, not through SetRoot, to a path under a file, so its folder cannot
    // be created.
    config.Root = "C:\\Blocked\\Veltra\\";
    // Preparation returns false and reports the path as unusable in a single info message.
    EXPECT_FALSE(config.PrepareProgramFolder(false));
    EXPECT_EQ(f.env.Messages, std::vector<std::string>{"info: C:\\Blocked\\Veltra\\ 目录不可用，请检查。"});
}

TEST(AppConfig, InstalledCopyRestoresADamagedLibraryAndRecordsItself)
{
    TPrepareFixture f;
    // The program runs from its installed folder, so there is nothing to copy and only damaged
    // parts are restored.
    f.env.Exe = "C:\\Veltra\\Veltra.exe";
    f.env.Put(f.env.Exe, "program");
    f.env.Put("C:\\Veltra\\Data\\Bin\\7za.dll", "damaged");
    f.env.Put("C:\\Veltra\\Data\\Bin\\xldl.dll", "engine"); // intact: only the library is restored
    // The second argument seeds the program's own list of expected digests, here with the engine's
    // digest.
    TAppConfig config(f.env, {{"Data\\Bin\\xldl.dll", Md5("engine")}});
    // This build's carried library is what the manifest expects.
    config.Manifest.Set("Data\\Bin\\7za.dll", Md5("carried library"));
    // 7za.dll is rewritten from the carried 7ZA bytes, and the running program's own digest is
    // recorded in the Hash file.
    EXPECT_TRUE(config.PrepareProgramFolder(true));
    EXPECT_EQ(f.env.Get("C:\\Veltra\\Data\\Bin\\7za.dll"), "carried library");
    EXPECT_TRUE(config.VerifyFile(f.env.Exe));
    EXPECT_NE(f.env.Get(config.HashFile).find("Veltra.exe=" + Md5("program")), std::string::npos);

    f.env.Carried.clear(); // the library cannot be written out: the start fails with its message
    f.env.Put("C:\\Veltra\\Data\\Bin\\7za.dll", "damaged again");
    EXPECT_FALSE(config.PrepareProgramFolder(false));
    EXPECT_EQ(f.env.Messages.back(), "info: 程序初始化失败，请检查是否被安全软件拦截。");
}

// The installed copy with an intact 7za.dll; the program's own list carries the engine's fingerprint.
struct TEngineRestoreFixture {
    TFakeAppEnvironment env;
    struct TCall {
        std::string archiveBytes, folder, password;
        std::vector<std::string> names;
    };
    // One record per extraction call, in call order, so a test can check how many extractions ran
    // and with what arguments.
    std::vector<TCall> calls;

    TEngineRestoreFixture()
    {
        env.Exe = "C:\\Veltra\\Veltra.exe";
        env.Put(env.Exe, "program");
        env.Put("C:\\Veltra\\Data\\Bin\\7za.dll", "carried library");
        env.Carried["XLDL"] = "engine archive";
    }
    // A 7z extraction of the carried archive as the program's extractor does it:
    // each named item that the archive holds is written into the folder.
    void Install(TAppConfig& config, bool succeeds, const std::string& engineBytes)
    {
        // The hook reads the archive's bytes when it is called, so the archive must already sit in
        // a file at the path it receives. On failure it writes nothing.
        config.ExtractComponents = [this, succeeds, engineBytes](
                                       const std::string& archive, const std::string& folder,
                                       const std::vector<std::string>& names, const std::string& password) {
            calls.push_back({env.Get(archive), folder, password, names});
            if (!succeeds)
                return false;
            for (const std::string& name : names) {
                // Only xldl.dll is ever produced, with bytes chosen by the case, so an archive of
                // another build can be imitated.
                if (name == "xldl.dll")
                    env.Put(folder + name, engineBytes);
            }
            return true;
        };
    }
};

TEST(AppConfig, InstalledCopyRestoresExactlyTheFailingEngineFilesFromTheCarriedArchive)
{
    // Right writes the expected engine, OtherBuild writes different bytes, Fails returns false,
    // and Unset leaves ExtractComponents empty.
    enum class TExtractor { Right, OtherBuild, Fails, Unset };
    struct {
        const char* label;
        const char* present; // xldl.dll before the start; nullptr: missing
        bool carried;        // the "XLDL" resource exists
        TExtractor extractor;
        bool result;
        bool extracted;
        const char* after; // xldl.dll afterwards; nullptr: missing
    } cases[] = {
        {"intact: nothing extracted", "carried engine", true, TExtractor::Right, true, false,
         "carried engine"},
        {"damaged: restored", "damaged", true, TExtractor::Right, true, true, "carried engine"},
        {"missing: restored", nullptr, true, TExtractor::Right, true, true, "carried engine"},
        {"extraction fails", "damaged", true, TExtractor::Fails, false, true, nullptr},
        {"archive holds another build", "damaged", true, TExtractor::OtherBuild, false, true, "other engine"},
        {"no resource", "damaged", false, TExtractor::Right, false, false, "damaged"},
        {"no extractor", "damaged", true, TExtractor::Unset, false, false, "damaged"},
    };
    // Extraction runs only when xldl.dll is missing or fails its digest and both the XLDL resource
    // and an extractor exist. A failed extraction, or a restored file that still fails, ends
    // preparation with the info message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TEngineRestoreFixture f;
        const std::string engine = "C:\\Veltra\\Data\\Bin\\xldl.dll";
        if (c.present)
            f.env.Put(engine, c.present);
        if (!c.carried)
            f.env.Carried.erase("XLDL");
        TAppConfig config(f.env, {{"Data\\Bin\\xldl.dll", Md5("carried engine")}});
        config.Manifest.Set("Data\\Bin\\7za.dll", Md5("carried library"));
        // An operator's password is set, yet the expectations below show that the extraction
        // receives the setting's default instead.
        config.Services.ArchivePassword = "an operator's password";
        if (c.extractor != TExtractor::Unset)
            f.Install(config, c.extractor != TExtractor::Fails,
                      c.extractor == TExtractor::OtherBuild ? "other engine" : "carried engine");

        EXPECT_EQ(config.PrepareProgramFolder(false), c.result);
        if (c.result) {
            EXPECT_TRUE(f.env.Messages.empty());
        } else {
            EXPECT_EQ(f.env.Messages,
                      std::vector<std::string>{"info: 程序初始化失败，请检查是否被安全软件拦截。"});
        }
        // At most one extraction runs, and it asks for exactly the failing engine file, written
        // into BinDir.
        ASSERT_EQ(f.calls.size(), c.extracted ? 1u : 0u);
        if (c.extracted) {
            EXPECT_EQ(f.calls[0].archiveBytes, "engine archive");
            EXPECT_EQ(f.calls[0].folder, config.BinDir);
            EXPECT_EQ(f.calls[0].names, std::vector<std::string>{"xldl.dll"});
            // The archive was made with the setting's default.
            EXPECT_EQ(f.calls[0].password, "Q7rT2w#Lm9k&Zp4V");
        }
        // In the failed-extraction case the file is missing afterwards, so the damaged copy does
        // not outlive an extraction attempt.
        EXPECT_EQ(f.env.FileExists(engine), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(f.env.Get(engine), c.after);
        }
        if (c.result) {
            EXPECT_TRUE(config.VerifyFile(engine));
        }
        // The temporary copy of the archive never stays behind.
        std::vector<TDirEntry> left;
        f.env.ListDirectory("C:\\Temp", "*.tmp", left);
        EXPECT_TRUE(left.empty());
    }
}

TEST(AppConfig, UninstallRunNeitherCopiesNorRestores)
{
    TPrepareFixture f;
    // The /uninst switch marks an uninstall run.
    f.env.CommandLine = {"/uninst"};
    TAppConfig config(f.env);
    config.SetRoot("C:\\Veltra\\");
    EXPECT_TRUE(config.IsUninstallRun());
    // Preparation still succeeds, but it neither copies the program to the root nor writes the
    // carried library.
    EXPECT_TRUE(config.PrepareProgramFolder(true));
    EXPECT_FALSE(f.env.FileExists("C:\\Veltra\\Veltra.exe"));
    EXPECT_FALSE(f.env.FileExists(config.BinDir + "7za.dll"));
}

TEST(AppConfig, SettingsAreWrittenOnlyWhenTheyChange)
{
    TFakeAppEnvironment env;
    env.Put(env.Exe, "program");
    // No Config file exists yet, so the stored version differs from this one and VersionChanged
    // starts true.
    env.Versions[env.Exe] = "1.2.3.4";
    TAppConfig config(env);
    EXPECT_TRUE(config.VersionChanged);
    // Clearing the flag stores the current file version in the Config file.
    config.SetVersionChanged(false);
    EXPECT_EQ(ReadSetting(config.ConfigFile, "Config", "Version", std::string()), "1.2.3.4");
    config.SetWinPEVer(1);
    EXPECT_EQ(ReadSetting(config.ConfigFile, "Config", "WinPEVer", 0), 1);
    EXPECT_FALSE(config.HideDownloadInfo());
    config.SetHideDownloadInfo(true);
    EXPECT_TRUE(config.HideDownloadInfo());

    // Only the desktop shortcut points to the program, so ShortcutsOK stays false.
    env.Shortcuts[config.DesktopShortcut] = env.Exe;
    config.CheckShortcuts();
    EXPECT_FALSE(config.ShortcutsOK);
    // Once the programs-menu shortcut exists too, its target is accepted even though its case
    // differs from the program's path.
    env.Shortcuts[config.ProgramsShortcut] = "c:\\TOOLS\\veltra.exe";
    config.CheckShortcuts();
    EXPECT_TRUE(config.ShortcutsOK);
}

} // namespace
