/*
 * Tests the ISO-building wrapper: which executable build is named, how the two command lines are
 * built, that success needs an output line reading "Done.", that the executable and boot images
 * are verified before any run, and that texts that would break their quotes are refused before
 * anything is launched.
 */
#include "tools/OscdimgClass.h"

#include "core/StopScope.h"
#include "platform/Event.h"
#include "support/FakeSystem.h"
#include "tools/ToolFixture.h"

#include <gtest/gtest.h>

namespace {

class Oscdimg : public testing::Test, public TToolFixture {
protected:
    Oscdimg()
    {
        // Every file the runs use is written and its hash recorded, so each test starts with all
        // of them verifying.
        for (const char* file : {"oscdimg_amd64.exe", "etfsboot.com", "efisys.bin", "grldr"}) {
            env.Put(Bin(std::string("Oscdimg\\") + file), std::string("the file ") + file);
            config->RecordFileHash(Bin(std::string("Oscdimg\\") + file));
        }
    }

    std::string Tool(const std::string& name) const { return Bin("Oscdimg\\" + name); }

    TFakeSystemInfo system;
    TOscdimgClass oscdimg{runner, *config, system};
};

TEST(OscdimgName, The64BitBuildOnlyOn64BitWindows)
{
    EXPECT_EQ(OscdimgExeName(true), "oscdimg_amd64.exe");
    EXPECT_EQ(OscdimgExeName(false), "oscdimg_x86.exe");
}

TEST_F(Oscdimg, CommandLinesDropTheFoldersTrailingBackslash)
{
    EXPECT_EQ(oscdimg.ExePath, Tool("oscdimg_amd64.exe"));
    launcher.Default = {"Done.\r\n"};
    // The folder's trailing backslash is dropped. An empty volume label still gives -l"", and the
    // UDF image boots from etfsboot.com.
    EXPECT_TRUE(oscdimg.MakeUdfIso("D:\\Stage\\WIN10PE\\", "D:\\Out\\10PE64.iso", ""));
    // The grldr image uses -n instead of the UDF options and has grldr as its boot image.
    EXPECT_TRUE(oscdimg.MakeGrldrIso("D:\\Stage\\03PE", "D:\\Out\\03PE.iso", "PE 2003"));
    const std::vector<std::string> expected{
        "\"" + Tool("oscdimg_amd64.exe") + "\" -m -o -h -u1 -udfver102 -b\"" + Tool("etfsboot.com") +
            "\" -l\"\" \"D:\\Stage\\WIN10PE\" \"D:\\Out\\10PE64.iso\"",
        "\"" + Tool("oscdimg_amd64.exe") + "\" -m -o -h -n -b\"" + Tool("grldr") +
            "\" -l\"PE 2003\" \"D:\\Stage\\03PE\" \"D:\\Out\\03PE.iso\"",
    };
    EXPECT_EQ(launcher.CommandLines(), expected);
}

TEST_F(Oscdimg, OnlyALineThatSaysDoneCountsAsSuccess)
{
    // Success needs a line that reads "done." once trimmed, in any letter case. Otherwise
    // LastError holds the last non-blank line, trimmed, or stays empty when the tool printed
    // nothing.
    const struct {
        const char* label;
        const char* output;
        bool ok;
        const char* error;
    } cases[] = {
        {"among progress lines", "Scanning source tree\r\n100% complete\r\n\r\nDone.\r\n", true, ""},
        {"lower case, alone", "done.", true, ""},
        {"blanks around it", "  Done.  \r\n", true, ""},
        {"without the stop", "Scanning source tree\r\nDone\r\n", false, "Done"},
        {"inside a longer line", "Not Done. Error 5\r\n", false, "Not Done. Error 5"},
        {"the tool's error", "Scanning source tree\r\nERROR: Could not open the ISO file\r\n", false,
         "ERROR: Could not open the ISO file"},
        {"silence", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launcher.Script.push_back({c.output});
        oscdimg.LastError.clear();
        EXPECT_EQ(oscdimg.MakeUdfIso("D:\\Stage", "D:\\a.iso", ""), c.ok);
        EXPECT_EQ(oscdimg.LastError, c.error);
    }

    // Saying it is not enough when the run itself was ended by a stop.
    TEvent stop(TEvent::TReset::Manual, true);
    const TStopScope scope(stop);
    launcher.Script.push_back({"Done."});
    EXPECT_FALSE(oscdimg.MakeGrldrIso("D:\\Stage", "D:\\a.iso", ""));
}

TEST_F(Oscdimg, EveryFileTheRunNeedsIsVerified)
{
    // efisys.bin is checked as well, although it does not appear in the UDF command line.
    for (const char* file : {"oscdimg_amd64.exe", "etfsboot.com", "efisys.bin"}) {
        SCOPED_TRACE(file);
        Damage(std::string("Oscdimg\\") + file);
        EXPECT_FALSE(oscdimg.MakeUdfIso("D:\\Stage", "D:\\a.iso", ""));
        EXPECT_EQ(oscdimg.LastError, "File verify error");
        // Recording the hash again makes the file verify once more, so only one file is damaged in
        // each pass.
        config->RecordFileHash(Tool(file));
    }
    EXPECT_TRUE(launcher.Calls.empty());
}

TEST_F(Oscdimg, TextsThatWouldBreakTheirQuotesAreRefused)
{
    const struct {
        const char* label;
        std::string folder, iso, volume;
    } cases[] = {
        {"quote in the label", "D:\\Stage", "D:\\a.iso", "PE\" -o"},
        {"line break in the folder", "D:\\Sta\nge", "D:\\a.iso", ""},
        {"quote in the image name", "D:\\Stage", "D:\\a\".iso", ""},
        {"backslash closing the image name", "D:\\Stage", "D:\\a.iso\\", ""},
        {"backslash closing the label", "D:\\Stage", "D:\\a.iso", "PE\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(oscdimg.MakeUdfIso(c.folder, c.iso, c.volume));
        EXPECT_EQ(oscdimg.LastError, "Invalid path or label");
    }
    EXPECT_TRUE(launcher.Calls.empty());
    launcher.Default = {"Done."};
    // Blanks and non-ASCII text are accepted, and so is a trailing backslash on the folder, since
    // it is dropped.
    EXPECT_TRUE(oscdimg.MakeUdfIso("D:\\中文 目录\\", "D:\\映像 1.iso", "卷标"));
}

} // namespace
