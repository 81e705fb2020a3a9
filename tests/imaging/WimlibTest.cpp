/*
 * Checks TWimlibClass, which runs the wimlib-imagex command-line tool. It is first driven by a
 * scripted launcher that records command lines and replays output chunks, then by a pipe launcher
 * that runs the real tool on folders HostPath maps to drives C: and D:. The fixture wires fakes
 * for services, file attributes and the app environment, and records the tool and library hashes
 * in the config so VerifyTool passes. OnOutput lines and OnPercent values tagged with Tag 4 are
 * collected. Tests cover tool paths, command text, argument checks, the shadow copy service, drive
 * checks, error reporting, line splitting, percentage parsing, the exclusion file and abort
 * cleanup.
 */
#include "imaging/WimlibClass.h"

#include "base/CommandLine.h"
#include "base/Utf.h"
#include "core/AppConfig.h"
#include "imaging/WinImagingClass.h"
#include "platform/Services.h"
#include "platform/VolumeFiles.h"
#include "platform/posix/HostPaths.h"
#include "support/FakeAppEnvironment.h"
#include "support/HostShell.h"
#include "support/PipeLauncher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

// The command lines and the output handling with a scripted launcher; then the
// real wimlib-imagex through a real pipe.

namespace {

namespace fs = std::filesystem;

// Hands the scripted chunks over one by one, polling the abort as the real loop does.
class TScriptedStream : public IProcessLauncher {
public:
    // Run and Capture are not used by these tests and simply report failure.
    bool Run(const std::string&, const std::string&, int, uint32_t, TEvent*, uint32_t&) override
    {
        return false;
    }
    bool Capture(const std::string&, const std::string&, TEvent*, std::string&, uint32_t&) override
    {
        return false;
    }
    // Records the command line, then hands the chunks over one by one, checking AbortRequested
    // before each. An abort returns false with kRunStopped. Otherwise ExitCode is reported and
    // true returned even when the code is non-zero, so the caller must judge the code itself.
    bool Stream(const std::string& commandLine, const std::string&, IOutputSink& sink,
                uint32_t& exitCode) override
    {
        CommandLines.push_back(commandLine);
        for (const std::string& chunk : Chunks) {
            if (sink.AbortRequested()) {
                exitCode = kRunStopped;
                return false;
            }
            sink.OnChunk(chunk);
        }
        exitCode = ExitCode;
        return true;
    }
    std::string CommandInterpreter() override { return "cmd.exe"; }

    std::vector<std::string> Chunks;
    uint32_t ExitCode = 0;
    std::vector<std::string> CommandLines;
};

// StartType logs every queried service name and reports Type, or failure when Present is false.
// SetStartType refuses when Changeable is false and otherwise stores the new type, so a test can
// read what the class set.
class TFakeServices : public IServiceManager {
public:
    bool StartType(const std::string& service, std::uint32_t& startType) override
    {
        Asked.push_back(service);
        startType = Type;
        return Present;
    }
    bool SetStartType(const std::string&, std::uint32_t startType) override
    {
        if (!Changeable)
            return false;
        Type = startType;
        return true;
    }
    bool Present = true;
    bool Changeable = true;
    std::uint32_t Type = kServiceDemandStart;
    std::vector<std::string> Asked;
};

// Each attribute change is logged by path, with " ?" added when the value is not kAttrNormal. The
// expected lists therefore show only clears to normal. Every other file operation fails.
class TAttributes : public IVolumeFiles {
public:
    bool SetAttributes(const std::string& path, std::uint32_t attributes) override
    {
        Cleared.push_back(path + (attributes == kAttrNormal ? "" : " ?"));
        return true;
    }
    bool MoveFileOver(const std::string&, const std::string&) override { return false; }
    bool RemoveEmptyFolder(const std::string&) override { return false; }
    bool SetLabel(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> Cleared;
};

// Drives C: (the captured system) and D: (backups); the tool and its library
// are components of the program folder.
class Wimlib : public testing::Test {
protected:
    Wimlib()
    {
        env.AddDrive("D:\\", {});
        // Each component gets content and its hash recorded. Changing a file's bytes afterwards
        // makes VerifyTool fail.
        for (const std::string& file : {wimlib.ToolPath, wimlib.LibraryPath}) {
            env.Put(file, "component " + file);
            config.RecordFileHash(file);
        }
        env.Put("C:\\Windows\\notepad.exe", "text");
        wimlib.AbortFlag = &abort;
        wimlib.Tag = 4;
        wimlib.OnOutput = [this](TWimlibClass& adapter, int tag, const std::string& text) {
            EXPECT_EQ(&adapter, &wimlib);
            Shown.push_back(std::to_string(tag) + " " + text);
        };
        wimlib.OnPercent = [this](TWimlibClass&, int tag, int percent) {
            // Packs tag and percent into one number, for example tag 4 at 26% gives 4026.
            Percents.push_back(tag * 1000 + percent);
        };
    }

    // The host folder the real tool reads or writes for a drive path.
    std::string Host(const std::string& path) { return HostPath(path); }

    // A real one-image WIM at path, made by wimlib-imagex itself.
    void PutRealWim(const std::string& path, int count = 1)
    {
        env.Put("C:\\Seed\\file.txt", "seed");
        fs::create_directories(fs::path(Host(path)).parent_path());
        // The first pass captures image seed1, and each later pass appends seed2, seed3 and so on.
        // The file then holds count images.
        for (int i = 1; i <= count; ++i) {
            int status = -1;
            const std::string output = Shell(
                std::string("wimlib-imagex ") + (i == 1 ? "capture " : "append ") +
                    ShellQuote(Host("C:\\Seed")) + " " + ShellQuote(Host(path)) + " seed" + std::to_string(i),
                &status);
            // As a helper's ASSERT, a failure returns only from PutRealWim.
            ASSERT_EQ(status, 0) << output;
        }
    }

    TFakeAppEnvironment env;
    TAppConfig config{env};
    TScriptedStream launcher;
    TFakeServices services;
    TAttributes attributes;
    TWinImagingClass images;
    // The last argument true selects the amd64 tool and library paths; false gives x86 (see the
    // first test).
    TWimlibClass wimlib{config, launcher, services, attributes, images, true};
    // Shared with AbortFlag. A non-zero value asks the running tool to stop.
    std::atomic<std::uint8_t> abort{0};
    std::vector<std::string> Shown;
    std::vector<int> Percents;
};

TEST_F(Wimlib, ToolPathsFollowTheArchitectureOfWindows)
{
    EXPECT_EQ(wimlib.ToolPath, config.BinDir + "amd64\\wimlib-imagex.exe");
    EXPECT_EQ(wimlib.LibraryPath, config.BinDir + "amd64\\libwim-15.dll");
    TWimlibClass x86(config, launcher, services, attributes, images, false);
    EXPECT_EQ(x86.ToolPath, config.BinDir + "x86\\wimlib-imagex.exe");
    EXPECT_EQ(x86.LibraryPath, config.BinDir + "x86\\libwim-15.dll");
    EXPECT_TRUE(wimlib.VerifyTool());

    // A changed library stops every operation before anything runs.
    env.Put(wimlib.LibraryPath, "tampered");
    // After the library's bytes change, every operation fails with "File verify error" before
    // launching anything.
    EXPECT_FALSE(wimlib.VerifyTool());
    EXPECT_FALSE(wimlib.Capture("C:\\", "D:\\B\\10.wim", false, false, clFast, "d", "n"));
    EXPECT_EQ(wimlib.LastError, "File verify error");
    EXPECT_FALSE(wimlib.Optimize("D:\\B\\10.wim"));
    EXPECT_FALSE(wimlib.SetImageInfo("D:\\B\\10.wim", 1, "n", "d"));
    EXPECT_TRUE(launcher.CommandLines.empty());
}

// The cases cross the target's state (missing, a real WIM, other bytes) with overwrite,
// compression and snapshot. clFast gives XPRESS, clHigh LZX, and clMax LZMS with --solid; snapshot
// adds --snapshot. The verb is append only when a file exists and overwrite is off. AppendingToWim
// is true only when that file is a real WIM. The source "C:" gains a backslash, and the name and
// description are trimmed and passed name first.
TEST_F(Wimlib, CaptureCommandFollowsTargetOverwriteCompressionAndSnapshot)
{
    const std::string tool = "\"" + wimlib.ToolPath + "\" ";
    const struct {
        const char* label;
        const char* existing; // "", "wim" or bytes of another file
        bool overwrite;
        TCompressLevel compression;
        bool snapshot;
        std::string command;
        bool appending;
    } cases[] = {
        {"new file", "", false, clFast, false,
         tool + "capture C:\\ \"D:\\B\\10.wim\" \"名\" \"说明\" --compress=XPRESS", false},
        {"new file, overwrite, LZMS, snapshot", "", true, clMax, true,
         tool + "capture C:\\ \"D:\\B\\10.wim\" \"名\" \"说明\" --compress=LZMS --solid --snapshot", false},
        {"existing WIM", "wim", false, clHigh, true,
         tool + "append C:\\ \"D:\\B\\10.wim\" \"名\" \"说明\" --compress=LZX --snapshot", true},
        {"existing WIM, overwrite", "wim", true, clFast, false,
         tool + "capture C:\\ \"D:\\B\\10.wim\" \"名\" \"说明\" --compress=XPRESS", false},
        {"other file", "not a wim", false, clMax, false,
         tool + "append C:\\ \"D:\\B\\10.wim\" \"名\" \"说明\" --compress=LZMS --solid", false},
        {"other file, overwrite", "not a wim", true, clHigh, true,
         tool + "capture C:\\ \"D:\\B\\10.wim\" \"名\" \"说明\" --compress=LZX --snapshot", false},
    };
    const std::string wim = "D:\\B\\10.wim";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launcher.CommandLines.clear();
        // Removed per case, so no file from an earlier case decides the verb.
        fs::remove_all(Host("D:\\B"));
        if (std::string(c.existing) == "wim")
            PutRealWim(wim);
        else if (*c.existing)
            env.Put(wim, c.existing);
        EXPECT_TRUE(wimlib.Capture("C:", wim, c.snapshot, c.overwrite, c.compression, " 说明 ", "名 "));
        ASSERT_EQ(launcher.CommandLines.size(), 1u);
        EXPECT_EQ(launcher.CommandLines[0], c.command);
        EXPECT_EQ(wimlib.AppendingToWim, c.appending);
        EXPECT_EQ(wimlib.TargetWim, wim);
        // Overwriting deletes the old file before the tool starts.
        EXPECT_EQ(env.FileExists(wim), *c.existing && !c.overwrite);
    }
}

TEST_F(Wimlib, ImageTextsReachTheToolExactlyAndOptionLikeTextsAreRefused)
{
    // Quotes, an ampersand and a trailing backslash all need escaping on a Windows command line.
    const std::string name = "系统 \"引号\" & 尾\\";
    const std::string description = "C:\\路径\\ \\\"";
    ASSERT_TRUE(wimlib.Capture("C:\\", "D:\\B\\10.wim", false, false, clFast, description, name));
    ASSERT_TRUE(wimlib.SetImageInfo("D:\\B\\10.wim", 2, name, description));
    // Splitting each command line back into words must give the exact name and description, for
    // both capture and info.
    for (const std::string& line : launcher.CommandLines) {
        const std::vector<std::string> words = SplitCommandLine(line);
        const std::size_t at = 4; // tool, verb, two more arguments, then name and description
        ASSERT_GT(words.size(), at + 1) << line;
        EXPECT_EQ(words[at], name) << line;
        EXPECT_EQ(words[at + 1], description) << line;
    }
    // An embedded quote becomes backslash-quote, and backslashes before a quote (including the
    // closing one) are doubled.
    EXPECT_EQ(launcher.CommandLines[1], "\"" + wimlib.ToolPath +
                                            "\" info \"D:\\B\\10.wim\" 2 \"系统 \\\"引号\\\" & 尾\\\\\" "
                                            "\"C:\\路径\\ \\\\\\\"\"");

    launcher.CommandLines.clear();
    // Refused texts: a leading dash (also after a blank, since capture trims), newline, tab, NUL
    // and DEL. Each must stop the call before any command runs.
    for (const std::string& bad : std::vector<std::string>{"-x", " --delete", "a\nb", "tab\there",
                                                           std::string("nul\0x", 5), "del\x7f"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(wimlib.Capture("C:\\", "D:\\B\\11.wim", false, false, clFast, "ok", bad));
        EXPECT_EQ(wimlib.LastError, kImageTextError);
        EXPECT_FALSE(wimlib.Capture("C:\\", "D:\\B\\11.wim", false, false, clFast, bad, "ok"));
        if (bad[0] == ' ')
            continue; // renaming passes texts untrimmed: a blank first is no option
        EXPECT_FALSE(wimlib.SetImageInfo("D:\\B\\10.wim", 1, bad, "ok"));
        EXPECT_FALSE(wimlib.SetImageInfo("D:\\B\\10.wim", 1, "ok", bad));
        EXPECT_EQ(wimlib.LastError, kImageTextError);
    }
    EXPECT_TRUE(launcher.CommandLines.empty());
    // The refused capture leaves no target file behind.
    EXPECT_FALSE(env.FileExists("D:\\B\\11.wim"));
}

// Every snapshot capture asks about VSS. Automatic and manual services run unchanged. A disabled
// one is switched to demand start when that is allowed. A service that stays disabled or is
// missing fails with "Volume Shadow Copy Service error" before the tool starts.
TEST_F(Wimlib, ShadowCopyServiceMustBeUsable)
{
    const struct {
        const char* label;
        bool present;
        std::uint32_t type;
        bool changeable;
        bool runs;
        std::uint32_t after;
    } cases[] = {
        {"automatic", true, kServiceAutoStart, false, true, kServiceAutoStart},
        {"manual", true, kServiceDemandStart, false, true, kServiceDemandStart},
        {"disabled, changed to manual", true, kServiceDisabled, true, true, kServiceDemandStart},
        {"disabled for good", true, kServiceDisabled, false, false, kServiceDisabled},
        {"missing", false, kServiceAutoStart, true, false, kServiceAutoStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Assigning in place resets the same object, so the reference wimlib holds stays valid.
        services = TFakeServices{};
        services.Present = c.present;
        services.Type = c.type;
        services.Changeable = c.changeable;
        launcher.CommandLines.clear();
        EXPECT_EQ(wimlib.Capture("C:\\", "D:\\B\\10.wim", true, false, clFast, "d", "n"), c.runs);
        EXPECT_EQ(launcher.CommandLines.size(), c.runs ? 1u : 0u);
        EXPECT_EQ(services.Asked, std::vector<std::string>{"VSS"});
        EXPECT_EQ(services.Type, c.after);
        EXPECT_EQ(wimlib.LastError, c.runs ? "" : "Volume Shadow Copy Service error");
    }
}

TEST_F(Wimlib, CaptureNeedsAReadySourceAndAWritableTargetFolder)
{
    // Designated initializers set only the named drive option; the rest keep their defaults.
    env.AddDrive("E:\\", {.Ready = false});
    env.AddDrive("F:\\", {.Writable = false});
    EXPECT_FALSE(wimlib.Capture("E:\\", "D:\\B\\10.wim", false, false, clFast, "d", "n"));
    // The drive in the message has no trailing backslash.
    EXPECT_EQ(wimlib.LastError, "Drive not ready: E:");
    EXPECT_FALSE(wimlib.Capture("C:\\", "F:\\B\\10.wim", false, false, clFast, "d", "n"));
    EXPECT_EQ(wimlib.LastError, "Cannot write to F:\\B");
    EXPECT_TRUE(launcher.CommandLines.empty());
    // A missing target folder is created.
    EXPECT_TRUE(wimlib.Capture("C:\\", "D:\\New\\Deep\\10.wim", false, false, clFast, "d", "n"));
    EXPECT_TRUE(env.DirectoryExists("D:\\New\\Deep"));
}

// The index is checked against the image count read from the file: 0, beyond the count, and
// negative are refused, as is a missing file. None of these launches the tool.
TEST_F(Wimlib, DeleteRunsOnlyForAnExistingImage)
{
    const std::string wim = "D:\\B\\10.wim";
    PutRealWim(wim, 2);
    for (const int index : {0, 3, -1}) {
        EXPECT_FALSE(wimlib.DeleteImage(wim, index)) << index;
        EXPECT_EQ(wimlib.LastError, "Invalid image index");
    }
    EXPECT_FALSE(wimlib.DeleteImage("D:\\B\\none.wim", 1));
    EXPECT_TRUE(launcher.CommandLines.empty());
    EXPECT_TRUE(wimlib.DeleteImage(wim, 2));
    EXPECT_TRUE(wimlib.Optimize(wim));
    EXPECT_EQ(launcher.CommandLines, (std::vector<std::string>{
                                         "\"" + wimlib.ToolPath + "\" delete \"D:\\B\\10.wim\" 2",
                                         "\"" + wimlib.ToolPath + "\" optimize \"D:\\B\\10.wim\"",
                                     }));
    // The read-only attribute is cleared before each change.
    EXPECT_EQ(attributes.Cleared, (std::vector<std::string>{wim, wim}));
}

// Only exit code 0 succeeds. On failure, LastError is the last non-blank output line without its
// leading spaces. With no output it is "Exit code" plus the number, and a success clears it.
TEST_F(Wimlib, OnlyExitCodeZeroSucceedsAndTheLastLineTellsWhy)
{
    launcher.Chunks = {"Scanning \"C:\\\"\n", "ERROR: Exiting with error code 68:\r\n",
                       "       The requested operation is unsupported.\r\n"};
    launcher.ExitCode = 68;
    EXPECT_FALSE(wimlib.Optimize("D:\\B\\10.wim"));
    EXPECT_EQ(wimlib.LastError, "The requested operation is unsupported.");
    // A failure without output still says something.
    launcher.Chunks.clear();
    launcher.ExitCode = 2;
    EXPECT_FALSE(wimlib.Optimize("D:\\B\\10.wim"));
    EXPECT_EQ(wimlib.LastError, "Exit code 2");
    launcher.ExitCode = 0;
    EXPECT_TRUE(wimlib.Optimize("D:\\B\\10.wim"));
    EXPECT_EQ(wimlib.LastError, "");
}

TEST_F(Wimlib, OutputLinesAndPercentagesReachTheEvents)
{
    // Chunks break lines at arbitrary points, and bare carriage returns redraw the current line.
    // "Scanning" and the empty redraws produce nothing of their own.
    launcher.Chunks = {
        "Scanning \"C:\\\"\n\r19 MiB scanned (1 files, 0 directories)    ",
        "\r19 MiB scanned (1 files, 1 directories)    \nUsing XPRESS compression with 2 threads\n",
        "\rArchiving file data: 0 MiB of 19 MiB (0%) done\rArchiving file data: 5 MiB of 19 MiB (2",
        "6%) done\r",
        "Archiving file data: 19 MiB of 19 MiB (100%) done\n",
        "Calculating integrity table for WIM: 3 MiB of 19 MiB (15%) done\r\n",
        "Done",
    };
    EXPECT_TRUE(wimlib.Capture("C:\\", "D:\\B\\10.wim", false, false, clFast, "d", "n"));
    EXPECT_EQ(Shown, (std::vector<std::string>{
                         "4 19 MiB scanned (1 files, 0 directories)",
                         "4 Using XPRESS compression with 2 threads",
                         "4 Archiving file data: 0 MiB of 19 MiB (0%) done",
                         "4 Archiving file data: 5 MiB of 19 MiB (26%) done",
                         "4 Archiving file data: 19 MiB of 19 MiB (100%) done",
                         "4 Calculating integrity table for WIM: 3 MiB of 19 MiB (15%) done",
                         "4 Done",
                     }));
    // Only the archiving and integrity lines carry percentages: 0, 26, 100 and 15, each packed
    // with tag 4.
    EXPECT_EQ(Percents, (std::vector<int>{4000, 4026, 4100, 4015}));
    // The final "Done" has no line break and is delivered by the flush at the end of the run.
    EXPECT_EQ(wimlib.OutputLine, "Done");
}

// Feed returns the line to show after a chunk, if any, and Flush returns whatever is left. An open
// line is shown as it stands, and the same text is not shown twice.
TEST(WimlibOutput, ChunksBecomeLines)
{
    const struct {
        const char* label;
        std::vector<std::string> chunks;
        std::vector<std::string> lines; // what each chunk shows ("-": nothing), then the flush
    } cases[] = {
        {"a chunk ending mid-line shows the line before it",
         {"first line\nsecond li", "ne\nthird"},
         {"first line", "second line", "third"}},
        {"open progress line shown, then its redraw cut short",
         {"Using X\n\rArchiving file data: 0 MiB of 30 MiB (0%) done",
          "\rArchiving file data: 5 MiB of 30 MiB (1", "7%) done"},
         {"Archiving file data: 0 MiB of 30 MiB (0%) done", "-",
          "Archiving file data: 5 MiB of 30 MiB (17%) done", "-"}},
        {"CR redraws, CRLF is one break", {"a 1%\ra 2%\r", "\r\nb\r\n\r\n"}, {"a 2%", "b", "-"}},
        {"open text grows until its line ends",
         {"partial", " more", "\n"},
         {"partial", "partial more", "-", "-"}},
        {"blank lines are skipped", {"text\n  \r\n\t\n"}, {"text", "-"}},
        {"a character split between chunks stays whole", {"\xE8\xBF", "\x9B度\n"}, {"-", "进度", "-"}},
        {"the last line without a break comes at the end", {"a\n\xE8\xBF\x9B"}, {"a", "进"}},
        {"bytes invalid in the code page become U+FFFD",
         {"bad \xFF\xFE end\n"},
         {"bad \xEF\xBF\xBD\xEF\xBF\xBD end", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TToolLines lines;
        std::vector<std::string> shown;
        for (const std::string& chunk : c.chunks)
            shown.push_back(lines.Feed(chunk).value_or("-"));
        shown.push_back(lines.Flush().value_or("-"));
        EXPECT_EQ(shown, c.lines);
    }
}

// The result is -1 unless the text before the first ":", trimmed, is one of the four progress
// names and an integer, spaces allowed, stands between "(" and "%". The value is unaffected by
// unrelated invalid bytes elsewhere in the line.
TEST(WimlibOutput, PercentagesOfTheFourProgressLines)
{
    const struct {
        const char* line;
        int percent;
    } cases[] = {
        {"Archiving file data: 512 MiB of 2048 MiB (25%) done", 25},
        {"Calculating integrity table for WIM: 1 MiB of 2 MiB (50%) done", 50},
        {"Creating files: 10 of 40 (25%) done", 25},
        {"Extracting file data: 2048 MiB of 2048 MiB (100%) done", 100},
        {"  Archiving file data : 0 MiB of 1 MiB ( 7 %) done", 7},
        {"Scanning: 19 MiB scanned (12%)", -1},        // not one of the four
        {"Archiving file data: 19 MiB of 19 MiB", -1}, // no percentage
        {"Archiving file data: (x5%) done", -1},       // not an integer
        {"Archiving file data: 5% (of 10)", -1},       // "%" before "("
        {"Archiving file data (5%): done", -1},        // the name is only what stands before ":"
        {"Archiving file data: (%) done", -1},
        {"Extracting file data: \xFF (5%) done", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WimlibPercent(c.line), c.percent) << c.line;
}

TEST(WimlibOutput, ConfigurationKeepsTheDefaultsAndExcludesFoldersUnderTheSource)
{
    // The source itself and folders on other drives are dropped. Only folders below the source are
    // added.
    const std::string bytes =
        WimlibConfigText("C:\\", {"C:\\Veltra\\Backup\\System\\", "c:/数据/缓存", "D:\\Other", "C:\\"});
    ASSERT_GE(bytes.size(), 2u);
    // The text starts with the byte-order mark for UTF-16 little-endian.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string wide;
    // Rebuilds each 16-bit code unit from a low byte and a high byte, stopping before an odd
    // trailing byte.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    // The default exclusions come first. Then each kept folder follows, relative to the drive
    // root, with forward slashes turned into backslashes, trailing separators removed and
    // drive-letter case ignored.
    EXPECT_EQ(Utf16ToUtf8(wide), "[ExclusionList]\r\n\\$ntfs.log\r\n\\hiberfil.sys\r\n\\pagefile.sys\r\n"
                                 "\\swapfile.sys\r\n\\System Volume Information\r\n\\RECYCLER\r\n"
                                 "\\$RECYCLE.BIN\r\n\\$Recycle.Bin\r\n\\Windows\\CSC\r\n"
                                 "\\Veltra\\Backup\\System\r\n\\数据\\缓存\r\n");
}

// Excluded folders add --config, pointing at WimlibCapture.ini in TempDir, after the other
// options. The file is gone once the capture returns.
TEST_F(Wimlib, ExcludedFoldersAddAConfigurationFileForTheRunOnly)
{
    launcher.Chunks = {"x\n"};
    EXPECT_TRUE(
        wimlib.Capture("C:\\", "D:\\B\\10.wim", true, false, clFast, "d", "n", {"C:\\Veltra\\Backup"}));
    const std::string file = config.TempDir + "WimlibCapture.ini";
    EXPECT_EQ(launcher.CommandLines.at(0),
              "\"" + wimlib.ToolPath +
                  "\" capture C:\\ \"D:\\B\\10.wim\" \"n\" \"d\" --compress=XPRESS "
                  "--snapshot --config=\"" +
                  file + "\"");
    EXPECT_FALSE(env.FileExists(file));
}

// The real tool through a real pipe.
class WimlibReal : public Wimlib {
protected:
    WimlibReal()
    {
        // Unbuffered, so progress comes through the pipe while the tool runs.
        pipe.Programs[wimlib.ToolPath] = {"stdbuf", "-o0", "wimlib-imagex"};
        env.Put("C:\\Src\\a.txt", "alpha");
        env.Put("C:\\Src\\Sub\\b.txt", "beta");
        env.Put("C:\\Src\\Backup\\System\\old.wim", "kept out");
        // Backup2 shares a prefix with Backup, so excluding Backup must not drop it.
        env.Put("C:\\Src\\Backup2\\c.txt", "kept in");
    }

    // The image names, in order, as `wimlib-imagex info` lists them.
    std::vector<std::string> Names(const std::string& wim, int* status = nullptr)
    {
        std::vector<std::string> names;
        std::istringstream lines(Shell("wimlib-imagex info " + ShellQuote(Host(wim)), status));
        for (std::string line; std::getline(lines, line);) {
            // Keeps lines starting with "Name:" and strips the spaces that follow the
            // five-character label.
            if (line.rfind("Name:", 0) == 0)
                names.push_back(line.substr(line.find_first_not_of(' ', 5)));
        }
        return names;
    }

    // Random bytes that do not compress, so a capture takes a while.
    void PutLargeTree(int files)
    {
        std::ifstream random("/dev/urandom", std::ios::binary);
        // 4 << 20 bytes, that is 4 MiB per file.
        std::string block(4 << 20, '\0');
        for (int i = 0; i < files; ++i) {
            random.read(block.data(), static_cast<std::streamsize>(block.size()));
            env.Put("C:\\Src\\Big\\" + std::to_string(i) + ".bin", block);
        }
    }

    TPipeLauncher pipe;
    // The same fakes as the scripted adapter, but commands run for real through the pipe.
    TWimlibClass real{config, pipe, services, attributes, images, true};
};

TEST_F(WimlibReal, CaptureAppendRenameDeleteOptimize)
{
    const std::string wim = "D:\\Backup\\System\\10.wim";
    const std::string first = "系统 \"引号\" & 尾\\";
    ASSERT_TRUE(real.Capture("C:\\Src", wim, false, false, clFast, "第一次", first)) << real.LastError;
    EXPECT_EQ(Names(wim), std::vector<std::string>{first});
    EXPECT_FALSE(real.AppendingToWim);

    // A trailing backslash on the source is accepted, and the existing file is appended to.
    ASSERT_TRUE(real.Capture("C:\\Src\\", wim, false, false, clMax, "第二次", "second")) << real.LastError;
    EXPECT_TRUE(real.AppendingToWim);
    EXPECT_EQ(Names(wim), (std::vector<std::string>{first, "second"}));

    // A dash inside the name is allowed; only a leading one is refused.
    ASSERT_TRUE(real.SetImageInfo(wim, 2, "改名 -x", "新说明")) << real.LastError;
    EXPECT_EQ(Names(wim), (std::vector<std::string>{first, "改名 -x"}));
    EXPECT_NE(Shell("wimlib-imagex info " + ShellQuote(Host(wim)) + " 2").find("新说明"), std::string::npos);

    // wimlib refuses a second image of the same name; its last line says so.
    EXPECT_FALSE(real.Capture("C:\\Src", wim, false, false, clHigh, "d", first));
    EXPECT_NE(real.LastError.find("already"), std::string::npos) << real.LastError;
    EXPECT_EQ(Names(wim), (std::vector<std::string>{first, "改名 -x"}));

    ASSERT_TRUE(real.DeleteImage(wim, 1)) << real.LastError;
    EXPECT_EQ(Names(wim), std::vector<std::string>{"改名 -x"});
    const auto before = fs::file_size(Host(wim));
    ASSERT_TRUE(real.Optimize(wim)) << real.LastError;
    EXPECT_EQ(Names(wim), std::vector<std::string>{"改名 -x"});
    // Optimizing after the delete must not grow the file.
    EXPECT_LE(fs::file_size(Host(wim)), before);
    int status = -1;
    Shell("wimlib-imagex verify " + ShellQuote(Host(wim)), &status);
    EXPECT_EQ(status, 0);
}

TEST_F(WimlibReal, SnapshotRefusedOutsideWindowsIsAFailure)
{
    // On this platform the tool refuses --snapshot. Its last output line becomes LastError, and no
    // file is left behind.
    EXPECT_FALSE(real.Capture("C:\\Src", "D:\\B\\10.wim", true, false, clFast, "d", "n"));
    EXPECT_EQ(real.LastError, "The requested operation is unsupported.");
    EXPECT_FALSE(env.FileExists("D:\\B\\10.wim"));
}

TEST_F(WimlibReal, ExcludedFolderIsNotInTheImage)
{
    const std::string wim = "D:\\B\\10.wim";
    ASSERT_TRUE(real.Capture("C:\\Src", wim, false, false, clFast, "d", "n", {"C:\\Src\\Backup"}))
        << real.LastError;
    const std::string listing = Shell("wimlib-imagex dir " + ShellQuote(Host(wim)) + " 1");
    EXPECT_NE(listing.find("/Sub/b.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("/Backup2/c.txt"), std::string::npos) << listing;
    // The listing must show neither the excluded folder nor its file, while Backup2 stays.
    EXPECT_EQ(listing.find("/Backup/"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("old.wim"), std::string::npos) << listing;
}

// Eight incompressible 4 MiB files give the tool time to report a percentage before it finishes.
TEST_F(WimlibReal, AbortCleansUpOnlyWhatTheCaptureMade)
{
    PutLargeTree(8);
    real.AbortFlag = &abort;
    // The first percentage of each capture stops it; the optimise pass runs on.
    bool armed = true;
    // armed makes only the first percentage of a capture set the abort, so the later optimize pass
    // is not stopped.
    real.OnPercent = [&](TWimlibClass&, int, int) {
        if (armed)
            abort = 1;
        armed = false;
    };

    // A new file is removed.
    const std::string wim = "D:\\B\\10.wim";
    EXPECT_FALSE(real.Capture("C:\\Src", wim, false, false, clMax, "d", "n"));
    EXPECT_EQ(abort.load(), 1);
    EXPECT_FALSE(fs::exists(Host(wim)));

    // An existing WIM keeps its images: the broken append is optimised away.
    abort = 0;
    armed = true;
    // Rewriting the file gives the append case a two-image WIM to start from.
    PutRealWim(wim, 2);
    EXPECT_FALSE(real.Capture("C:\\Src", wim, false, false, clMax, "d", "n"));
    EXPECT_TRUE(real.AppendingToWim);
    // The abort flag was cleared again so the optimize pass could run and drop the broken append.
    EXPECT_EQ(abort.load(), 0); // cleared for the optimise pass
    EXPECT_EQ(Names(wim), (std::vector<std::string>{"seed1", "seed2"}));
    EXPECT_EQ(pipe.CommandLines.back(), "\"" + real.ToolPath + "\" optimize \"D:\\B\\10.wim\"");
    int status = -1;
    Shell("wimlib-imagex verify " + ShellQuote(Host(wim)), &status);
    EXPECT_EQ(status, 0);

    // A file that was there but is no WIM stays as it was.
    const std::string other = "D:\\B\\other.wim";
    env.Put(other, "not a wim at all");
    // The abort is already set before this call starts. The capture fails, and the non-WIM target
    // must keep its exact bytes.
    abort = 1;
    EXPECT_FALSE(real.Capture("C:\\Src", other, false, false, clFast, "d", "n"));
    EXPECT_FALSE(real.AppendingToWim);
    EXPECT_EQ(env.Get(other), "not a wim at all");
}

} // namespace
