/*
 * Tests TCustomDiyClass against a staged archive set. The fixture packs Config.ini into the
 * password-protected Res.7z, nests that inside UD.7z beside the user's defaults, and records file
 * hashes so both the tool and UD.7z pass verification. The class gets a 7-Zip helper, a launcher
 * and a process runner. Prepare fills the AppData working copies and the custom folder from UD.7z,
 * and RunTool, GetSelected, ExtractResources and the delete helpers then read or change those
 * folders. Each test checks its outcome through the folders, TempDir, LastError and TaskError.
 */
#include "tools/CustomDiyClass.h"

#include "ArchiveFixture.h"
#include "core/ProcessRunner.h"
#include "platform/SevenZipLibrary.h"
#include "support/standins/StandInLauncher.h"
#include "tools/SevenZipClass.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr const char* kResPassword = "E3F95A0C71B2";

class CustomDiyTest : public ::testing::Test, public TArchiveFixture {
protected:
    // Order matters here: Res.7z has to exist before it is copied into the ud stage, and UD.7z's
    // hash is recorded only after packing. Any later change to UD.7z therefore fails its check, as
    // PrepareFailures relies on.
    CustomDiyTest()
    {
        // Where the tool finds the working copies, as on Windows.
        setenv("APPDATA", env.AppDataFolder().c_str(), 1);
        env.Put(diy.ExePath, "the tool");
        config->RecordFileHash(diy.ExePath);

        // The spacing and the trailing comma are deliberate. GetImgs returns WinPE as three
        // entries with " sub.img " untouched, and Tools as "SUPPORT.IMG3 " plus an empty entry.
        // Empty has no images.
        Stage("res", {{"Config.ini", "[WinPE]\r\nimg=SUPPORT.IMG1, sub.img ,SUPPORT.IMG2\r\n"
                                     "[Tools]\r\nimg= SUPPORT.IMG3 ,\r\n[Empty]\r\nimg=\r\n"}});
        Pack("res", "C:\\Stage\\Res.7z", kResPassword);
        // MYSET selects WinPE and Tools. Only IMG1 and IMG3 are packed, so IMG2 and sub.img are
        // named in Config.ini but are absent from UD.7z.
        Stage("ud", {{"MYSET", "[Veltra]\r\nWinPE=1\r\nTools=1\r\n"},
                     {"IVLT/IVLT/Desk.jpg", "desk picture"},
                     {"Back.jpg", "back picture"},
                     {"IVLT/IVLT/GRUB/MENU.LST", "title PE\r\n"},
                     {"IVLT/IVLT/GRUB/MESSAGE", "message"},
                     {"IVLT/IVLT/IMGS/SUPPORT.IMG1", "1"},
                     {"IVLT/IVLT/IMGS/SUPPORT.IMG3", "3"}});
        fs::copy_file(Host("C:\\Stage\\Res.7z"), stage.Path("ud/Res.7z"));
        Pack("ud", ud);
        config->RecordFileHash(ud);
    }

    std::string App(const std::string& name) const { return config->AppDataDir + name; }
    // Reads only the file's time through ArchiveFileStamp and ignores the size. A failed read is a
    // non-fatal expectation and returns 0.
    std::uint64_t Time(const std::string& file)
    {
        std::uint64_t size = 0, time = 0;
        EXPECT_TRUE(ArchiveFileStamp(file, size, time)) << file;
        return time;
    }

    std::string ud = "C:\\Tools\\Data\\File\\UD.7z";
    // Members are built in declaration order before the constructor body runs: runner needs
    // launcher, and diy needs runner and sevenZip, so they must stay in this order.
    TSevenZipClass sevenZip{*config, env};
    TStandInLauncher launcher{stage.Path()};
    TProcessRunner runner{launcher, env};
    TCustomDiyClass diy{runner, *config, env, sevenZip};
};

// The first Prepare yields seven working copies: Desk.tmp, Back.tmp, gfba and MENU.LST (both from
// GRUB/MENU.LST), MSG, MYSET and Res.7z.
TEST_F(CustomDiyTest, PrepareKeepsWorkingCopiesThatMatchAndRefreshesAllSevenOtherwise)
{
    ASSERT_TRUE(diy.Prepare()) << diy.LastError;
    EXPECT_EQ(env.Get(App("Desk.tmp")), "desk picture");
    EXPECT_EQ(env.Get(App("Back.tmp")), "back picture");
    EXPECT_EQ(env.Get(App("gfba")), "title PE\r\n");
    EXPECT_EQ(env.Get(App("MENU.LST")), "title PE\r\n");
    EXPECT_EQ(env.Get(App("MSG")), "message");
    EXPECT_TRUE(env.FileExists(App("MYSET")));
    EXPECT_TRUE(env.FileExists(App("Res.7z")));
    EXPECT_TRUE(env.DirectoryExists(config->CustomDir));
    EXPECT_TRUE(sevenZip.DefaultsIntact());

    // Matching copies stay, and so do the user's results.
    env.Put(config->CustomDir + "MYSET", "[Veltra]\r\nWinPE=0\r\n");
    env.Put(App("MENU.LST"), "the user's working menu");
    ASSERT_TRUE(diy.Prepare());
    EXPECT_EQ(env.Get(config->CustomDir + "MYSET"), "[Veltra]\r\nWinPE=0\r\n");
    EXPECT_EQ(env.Get(App("MENU.LST")), "the user's working menu");

    // Same size, another time: the defaults count as changed, and every copy comes back.
    const std::uint64_t deskTime = Time(App("Desk.tmp"));
    // Moving Desk.tmp's time back while keeping its size is enough to make DefaultsIntact fail.
    ASSERT_TRUE(SetArchiveFileTime(App("Desk.tmp"), deskTime - 20000000));
    EXPECT_FALSE(sevenZip.DefaultsIntact());
    env.Put(App("stray.txt"), "left over");
    // This refresh empties the AppData folder (stray.txt goes), drops the custom MYSET and
    // extracts again, so Desk.tmp gets back its packed time.
    ASSERT_TRUE(diy.Prepare()) << diy.LastError;
    EXPECT_EQ(Time(App("Desk.tmp")), deskTime);
    EXPECT_EQ(env.Get(App("MENU.LST")), "title PE\r\n");
    EXPECT_FALSE(env.FileExists(App("stray.txt")));
    EXPECT_FALSE(env.FileExists(config->CustomDir + "MYSET"));
    EXPECT_TRUE(sevenZip.DefaultsIntact());
    // The temporary folders of the refresh are gone.
    std::vector<TDirEntry> left;
    // Listing TempDir with "*" must come back empty once the refresh has cleaned up.
    env.ListDirectory(config->TempDir, "*", left);
    EXPECT_TRUE(left.empty());
}

TEST_F(CustomDiyTest, AnArchiveThatCannotBeReadLeavesThePersonalisationStanding)
{
    // Encrypted headers: a wrong password cannot even list the items.
    fs::remove(Host(ud));
    // UD.7z is repacked with encrypted headers and its hash is recorded again, so the file check
    // still passes.
    Pack("ud", ud, kPassword, "-mhe=on");
    config->RecordFileHash(ud);
    ASSERT_TRUE(diy.Prepare()) << diy.LastError;
    env.Put(config->CustomDir + "MENU.LST", "the user's menu");
    // UD.7z still passes its check, but its password setting no longer opens it.
    config->Services.ArchivePassword = "changed";
    EXPECT_TRUE(sevenZip.DefaultsIntact());
    EXPECT_FALSE(sevenZip.LastError.empty());
    // The password no longer opens UD.7z, yet Prepare still returns true and leaves the user's
    // custom MENU.LST as it was.
    EXPECT_TRUE(diy.Prepare());
    EXPECT_EQ(env.Get(config->CustomDir + "MENU.LST"), "the user's menu");
}

TEST_F(CustomDiyTest, PrepareFailures)
{
    // A damaged UD.7z: the defaults cannot come out, and the task says so.
    env.Put(ud, "7z\xBC\xAF\x27\x1C damaged");
    // The bytes no longer match the recorded hash, so verification fails first. TaskError names
    // the missing defaults, and LastError carries the verify message.
    EXPECT_FALSE(diy.Prepare());
    EXPECT_EQ(diy.TaskError, TCustomDiyClass::kDefaultsMissing);
    EXPECT_EQ(diy.LastError, "File verify error");

    // A changed tool never runs, and nothing is touched.
    env.Put(App("keep.txt"), "kept");
    env.Put(diy.ExePath, "changed tool");
    // RunTool checks the tool's hash before launching it. TaskError stays empty, nothing is
    // launched and nothing in AppData is removed.
    EXPECT_FALSE(diy.RunTool());
    EXPECT_EQ(diy.LastError, "File verify error");
    EXPECT_EQ(diy.TaskError, "");
    EXPECT_TRUE(launcher.CommandLines.empty());
    EXPECT_TRUE(env.FileExists(App("keep.txt")));
}

TEST_F(CustomDiyTest, RunToolLetsTheUserEditIntoTheCustomFolder)
{
    ASSERT_TRUE(diy.RunTool()) << diy.LastError;
    // The tool is launched once, with its quoted path and no arguments. The custom-folder files
    // that follow come from that launch.
    ASSERT_EQ(launcher.CommandLines, std::vector<std::string>{"\"" + diy.ExePath + "\""});
    EXPECT_EQ(env.Get(config->CustomDir + "Desk.jpg"), "desk picture (a new picture)");
    EXPECT_TRUE(env.FileExists(config->CustomDir + "MESSAGE"));
    EXPECT_TRUE(env.FileExists(config->CustomDir + "MENU.LST"));
    EXPECT_FALSE(diy.GetSelected("WinPE"));
    EXPECT_TRUE(diy.GetSelected("Tools"));
}

// The custom folder's MYSET decides whenever it exists, even without the keys: "[Other]" gives
// true for both items rather than falling back to the working copy's WinPE=0. A missing key reads
// as selected, and no MYSET in either place reads as not selected.
TEST_F(CustomDiyTest, ChoicesFromTheCustomFolderFirst)
{
    const struct {
        const char* label;
        const char* custom;  // nullptr: no MYSET there
        const char* working; // nullptr: no MYSET there
        bool winPE;
        bool tools;
    } cases[] = {
        {"neither", nullptr, nullptr, false, false},
        {"working copy only", nullptr, "[Veltra]\r\nWinPE=0\r\n", false, true},
        {"custom wins", "[Veltra]\r\nWinPE=1\r\nTools=0\r\n", "[Veltra]\r\nWinPE=0\r\n", true, false},
        {"custom without the keys", "[Other]\r\nWinPE=0\r\n", "[Veltra]\r\nWinPE=0\r\n", true, true},
    };
    for (const auto& c : cases) {
        env.RemoveFile(config->CustomDir + "MYSET");
        env.RemoveFile(App("MYSET"));
        if (c.custom)
            env.Put(config->CustomDir + "MYSET", c.custom);
        if (c.working)
            env.Put(App("MYSET"), c.working);
        EXPECT_EQ(diy.GetSelected("WinPE"), c.winPE) << c.label;
        EXPECT_EQ(diy.GetSelected("Tools"), c.tools) << c.label;
    }
}

TEST_F(CustomDiyTest, ResourcesListTheOptionalItems)
{
    // No items exist until ExtractResources has read Config.ini.
    EXPECT_EQ(diy.ItemCount(), 0);
    ASSERT_TRUE(diy.ExtractResources()) << diy.LastError;
    const std::string work = diy.WorkDir;
    ASSERT_EQ(work.rfind(config->TempDir, 0), 0u) << work;
    EXPECT_EQ(work.back(), '\\');
    EXPECT_EQ(diy.ItemCount(), 3);
    EXPECT_EQ(diy.GetName(0), "WinPE");
    EXPECT_EQ(diy.GetName(2), "Empty");
    EXPECT_EQ(diy.GetName(3), "");
    // Indexes outside 0..ItemCount-1, negative ones included, give an empty name.
    EXPECT_EQ(diy.GetName(-1), "");
    EXPECT_EQ(diy.GetImgs("WinPE"), (std::vector<std::string>{"SUPPORT.IMG1", " sub.img ", "SUPPORT.IMG2"}));
    EXPECT_EQ(diy.GetImgs("Tools"), (std::vector<std::string>{"SUPPORT.IMG3 ", ""}));
    // Removes WorkDir from disk and forgets the items.
    diy.ReleaseResources();
    EXPECT_FALSE(env.DirectoryExists(work));
    EXPECT_EQ(diy.ItemCount(), 0);
}

TEST_F(CustomDiyTest, DeselectedImagesLeaveTheStagedContent)
{
    ASSERT_TRUE(diy.Prepare());
    env.Put(config->CustomDir + "MYSET", "[Veltra]\r\nWinPE=0\r\n");
    const std::string staged = "C:\\Staged\\UD\\";
    for (const char* file : {"IMGS\\SUPPORT.IMG1", "IMGS\\deep\\support.img2", "IMGS\\SUPPORT.IMG3",
                             "IMGS\\sub.img", "SUPPORT.IMG1"})
        env.Put(staged + file, "image");
    // Only WinPE is deselected, so its images go: the match ignores case and reaches subfolders of
    // IMGS. Afterwards WorkDir is empty, so the resources were released.
    ASSERT_TRUE(diy.RemoveDeselectedImages(staged)) << diy.LastError;
    EXPECT_FALSE(env.FileExists(staged + "IMGS\\SUPPORT.IMG1"));
    EXPECT_FALSE(env.FileExists(staged + "IMGS\\deep\\support.img2"));
    // A selected item's image, a name outside the pattern, a file outside IMGS.
    EXPECT_TRUE(env.FileExists(staged + "IMGS\\SUPPORT.IMG3"));
    EXPECT_TRUE(env.FileExists(staged + "IMGS\\sub.img"));
    EXPECT_TRUE(env.FileExists(staged + "SUPPORT.IMG1"));
    EXPECT_EQ(diy.WorkDir, "");

    std::vector<std::string> selected;
    // CollectImages(true) covers only the selected Tools item. Its "SUPPORT.IMG3 " comes back
    // trimmed, and its empty entry is dropped.
    ASSERT_TRUE(diy.CollectImages(true, selected));
    EXPECT_EQ(selected, std::vector<std::string>{"SUPPORT.IMG3"});
    // Only the collected names are extracted, into TempDir under the archive's own IVLT\IVLT\IMGS
    // path.
    ASSERT_TRUE(sevenZip.ExtractSelectedImages(selected)) << sevenZip.LastError;
    EXPECT_EQ(env.Get(config->TempDir + "IVLT\\IVLT\\IMGS\\SUPPORT.IMG3"), "3");
    EXPECT_FALSE(env.FileExists(config->TempDir + "IVLT\\IVLT\\IMGS\\SUPPORT.IMG1"));
}

TEST_F(CustomDiyTest, WildcardDeletesNeedAnAbsoluteBase)
{
    ASSERT_TRUE(diy.Prepare());
    // An empty base, a rooted path without a drive, a relative path and a drive-relative path are
    // all refused before any delete.
    for (const char* base : {"", "\\Veltra\\", "Veltra\\", "C:Veltra\\"}) {
        config->AppDataDir = base;
        EXPECT_FALSE(diy.ClearPersonalisationFolder()) << base;
    }
    EXPECT_FALSE(diy.RemoveDeselectedImages("Staged\\UD"));
    // A UNC path with a server and a share counts as absolute. Three leading backslashes do not.
    EXPECT_TRUE(IsAbsoluteFolder("\\\\server\\share\\Veltra\\"));
    EXPECT_FALSE(IsAbsoluteFolder("\\\\\\x"));
}

} // namespace
