/*
 * Tests the partition-tool wrapper, which extracts its executable from an archive into the temp
 * folder, runs it through the command interpreter, and judges most operations by the log the tool
 * writes. TFakeExtractor writes the listed items into the target folder; Log queues a reply whose
 * action writes 1.log during the run. Cases cover extracting once and again when extracted files
 * change, picking the build by Windows version, command lines and quoting, verdicts taken from
 * logs and their removal, parsing the listing, resolving copy paths, and verdicts taken from exit
 * codes.
 */
#include "tools/PartAssistClass.h"

#include "core/StopScope.h"
#include "platform/ArchiveExtractor.h"
#include "support/FakeSystem.h"
#include "tools/ToolFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// "Extracts" by creating the files the archive is said to hold.
class TFakeExtractor : public IArchiveExtractor {
public:
    explicit TFakeExtractor(TFakeAppEnvironment& env) : env_(env) {}
    // Records archive, folder and password joined by '|', writes each item into the folder with
    // the content "item", and fails with a wrong-password text when there are no items.
    bool ExtractAll(const std::string& archive, const std::string& folder, const std::string& password,
                    std::string& errorText) override
    {
        Calls.push_back(archive + "|" + folder + "|" + password);
        for (const auto& item : Items)
            env_.Put(folder + item, "item");
        errorText = Items.empty() ? "Wrong password" : "";
        return !Items.empty();
    }
    // By default both the normal build and the NT5 build are in the archive.
    std::vector<std::string> Items{"PACMDforUSB\\PartAssist.exe", "PACMDforUSB_NT5\\PartAssist.exe"};
    std::vector<std::string> Calls;

private:
    TFakeAppEnvironment& env_;
};

class PartAssist : public testing::Test, public TToolFixture {
protected:
    PartAssist() { config->Services.ArchivePassword = "operator's password"; }

    // Files the extractor writes there hold "item", so a test can tell an extracted tool from one
    // put there some other way.
    std::string Tool() const { return config->TempDir + "PACMDforUSB\\PartAssist.exe"; }
    std::string Logs() const { return config->TempDir + "PACMDforUSB\\log\\"; }
    std::string Shell(const std::string& arguments) const
    {
        // Expected command lines go through ShellCommandLine with the launcher's interpreter, and
        // the tool path is quoted.
        return ShellCommandLine(launcher.Interpreter, "\"" + Tool() + "\" " + arguments);
    }
    // The next run writes this log, as the tool does.
    void Log(const std::string& text, uint32_t exitCode = 0)
    {
        // The action writes the log during the run, as the tool would, for the call under test to
        // read.
        launcher.Script.push_back(
            {"", exitCode, true, false, [this, text] { env.Put(Logs() + "1.log", text); }});
    }

    TFakeSystemInfo system;
    TFakeExtractor extractor{env};
    // Held by pointer so that a test can destroy it early and check what its destructor removes.
    std::unique_ptr<TPartAssistClass> partAssist =
        std::make_unique<TPartAssistClass>(runner, *config, env, system, &extractor);
};

TEST_F(PartAssist, ExtractedOnFirstUseWithTheConfiguredPassword)
{
    EXPECT_TRUE(partAssist->InitDisk(1));
    // The second call reuses what the first one extracted.
    EXPECT_TRUE(partAssist->InitDisk(1));
    ASSERT_EQ(extractor.Calls.size(), 1u);
    EXPECT_EQ(extractor.Calls[0],
              "C:\\Tools\\Data\\Bin\\PACmd.7z|" + config->TempDir + "|operator's password");
    EXPECT_EQ(partAssist->ExePath, Tool());
    EXPECT_EQ(partAssist->LogDir, Logs());

    // Destroying the wrapper removes the extracted folder and nothing else in the temp folder.
    partAssist.reset();
    EXPECT_FALSE(env.DirectoryExists(config->TempDir + "PACMDforUSB"));
    EXPECT_TRUE(env.DirectoryExists(config->TempDir)); // only the tool's own folder goes
}

TEST_F(PartAssist, DamagedOrEmptyArchive)
{
    Damage("PACmd.7z");
    EXPECT_FALSE(partAssist->InitDisk(1));
    EXPECT_EQ(partAssist->LastError, "File verify error");
    EXPECT_TRUE(extractor.Calls.empty());

    config->RecordFileHash(Bin("PACmd.7z"));
    extractor.Items.clear();
    // A verified archive that extracts nothing gives the extract error and runs nothing.
    EXPECT_FALSE(partAssist->InitDisk(1));
    EXPECT_EQ(partAssist->LastError, "File extract error");
    EXPECT_TRUE(launcher.Calls.empty());
}

TEST_F(PartAssist, AToolFoundInPlaceIsNotRunUnlessTheArchiveGaveIt)
{
    env.Put(Tool(), "placed there by someone");
    // With no extractor, a tool file already in place is neither run nor kept; it is deleted.
    TPartAssistClass bare(runner, *config, env, system, nullptr);
    EXPECT_FALSE(bare.InitDisk(1));
    EXPECT_EQ(bare.LastError, "File extract error");
    EXPECT_FALSE(env.FileExists(Tool()));
    EXPECT_TRUE(launcher.Calls.empty());

    env.Put(Tool(), "placed there by someone");
    std::string ran;
    launcher.Script.push_back({"", 0, true, false, [&] { env.ReadFile(Tool(), ran); }});
    // With an extractor, the file in place is replaced by extraction before the run, which reads
    // back "item".
    EXPECT_TRUE(partAssist->InitDisk(1));
    EXPECT_EQ(extractor.Calls.size(), 1u);
    EXPECT_EQ(ran, "item");
}

// Before each run the extracted folder is compared with what extraction produced. A changed, added
// or removed file brings a new extraction, and files under the log folder are ignored.
TEST_F(PartAssist, ChangedExtractedFilesAreExtractedAgainBeforeTheyRun)
{
    const std::string folder = config->TempDir + "PACMDforUSB\\";
    extractor.Items = {"PACMDforUSB\\PartAssist.exe", "PACMDforUSB\\bin\\core.dll"};
    const struct {
        const char* label;
        std::function<void()> change;
        bool extractedAgain;
    } cases[] = {
        {"the tool patched", [&] { env.Put(Tool(), "patched"); }, true},
        {"a library of it patched", [&] { env.Put(folder + "bin\\core.dll", "patched"); }, true},
        {"a library placed beside it", [&] { env.Put(folder + "version.dll", "planted"); }, true},
        {"a library of it removed", [&] { env.RemoveFile(folder + "bin\\core.dll"); }, true},
        {"logs it wrote", [&] { env.Put(Logs() + "old.log", "Hard Disk: 2"); }, false},
        {"nothing", [] {}, false},
    };
    // The first call does the extraction the cases are compared against.
    EXPECT_TRUE(partAssist->InitDisk(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        extractor.Calls.clear();
        c.change();
        std::string ran, library;
        launcher.Script.push_back({"", 0, true, false, [&] {
                                       env.ReadFile(Tool(), ran);
                                       env.ReadFile(folder + "bin\\core.dll", library);
                                   }});
        EXPECT_TRUE(partAssist->InitDisk(1));
        EXPECT_EQ(extractor.Calls.size(), c.extractedAgain ? 1u : 0u);
        EXPECT_EQ(ran, "item");
        EXPECT_EQ(library, "item");
        // The planted library is gone afterwards, so a new extraction also clears files that don't
        // belong.
        EXPECT_FALSE(env.FileExists(folder + "version.dll"));
    }

    // Nothing runs when the archive no longer verifies either.
    env.Put(Tool(), "patched");
    // With the archive failing verification, the patched tool is deleted and nothing runs.
    Damage("PACmd.7z");
    launcher.Calls.clear();
    EXPECT_FALSE(partAssist->InitDisk(1));
    EXPECT_EQ(partAssist->LastError, "File verify error");
    EXPECT_TRUE(launcher.Calls.empty());
    EXPECT_FALSE(env.FileExists(Tool()));
}

TEST_F(PartAssist, OldWindowsUseTheirOwnBuildWhenTheArchiveHasIt)
{
    const struct {
        const char* label;
        int major;
        bool nt5Build;
        const char* folder;
    } cases[] = {
        {"XP with the NT5 build", 5, true, "PACMDforUSB_NT5"},
        {"XP without it", 5, false, "PACMDforUSB"},
        {"Vista ignores it", 6, true, "PACMDforUSB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both build folders are deleted so that each case starts with nothing extracted.
        env.DeleteTree(config->TempDir + "PACMDforUSB_NT5");
        env.DeleteTree(config->TempDir + "PACMDforUSB");
        extractor.Items = {"PACMDforUSB\\PartAssist.exe"};
        if (c.nt5Build)
            extractor.Items.push_back("PACMDforUSB_NT5\\PartAssist.exe");
        system.Version.Major = c.major;
        launcher.Calls.clear();
        // The first call already runs the build that suits the system.
        EXPECT_TRUE(partAssist->InitDisk(0));
        const std::string folder = config->TempDir + c.folder;
        EXPECT_EQ(partAssist->ExePath, folder + "\\PartAssist.exe");
        EXPECT_EQ(partAssist->LogDir, folder + "\\log\\");
        ASSERT_EQ(launcher.Calls.size(), 1u);
        EXPECT_EQ(launcher.Calls[0].WorkDir, folder);
    }
}

// The five queued logs are used in order by the five calls judged by a log: CreateEfi, Resize,
// DeletePartition and the two FormatVolume calls. The other calls are judged otherwise.
TEST_F(PartAssist, CommandLinesGoThroughTheShellInTheToolsFolder)
{
    Log("Partition Label: EFI");
    Log("Size: 7.4GB => 7.2GB");
    Log("Hard Disk: 2");
    Log("File System: RAW => FAT32");
    Log("File System: FAT32 => NTFS");
    EXPECT_TRUE(partAssist->CreateEfi(1));
    EXPECT_TRUE(partAssist->Resize(1, 0, rsRight, -200));
    // The partition number goes through as given: index 2 becomes /del:2.
    EXPECT_TRUE(partAssist->DeletePartition(1, 2));
    // The drive is trimmed down to its letter, keeping its case. The label is trimmed and quoted.
    EXPECT_TRUE(partAssist->FormatVolume(" G:\\", fstFAT32, " DATA "));
    EXPECT_TRUE(partAssist->FormatVolume("h:", fstNTFS, "U"));
    EXPECT_TRUE(partAssist->ClearFiles(1, 1));
    EXPECT_TRUE(partAssist->InitDisk(3));
    partAssist->ListCheck(2, 0);
    EXPECT_EQ(launcher.CommandLines(),
              (std::vector<std::string>{
                  Shell("/hd:1 /cre /pri /size:auto /end /fs:fat32 /hide /align /label:EFI"),
                  Shell("/hd:1 /resize:0 /reduce-right:200 /align"),
                  Shell("/hd:1 /del:2"),
                  Shell("/fmt:G /fs:fat32 /label:\"DATA\""),
                  Shell("/fmt:h /fs:ntfs /label:\"U\""),
                  Shell("/hd:1 /whide:1 /delfiles"),
                  Shell("/init:3"),
                  Shell("/list:2"),
              }));
    for (const auto& call : launcher.Calls) {
        EXPECT_EQ(call.WorkDir, config->TempDir + "PACMDforUSB");
        EXPECT_EQ(call.ShowWindow, kShowHidden);
        EXPECT_EQ(call.TimeoutMs, kWaitInfinite);
    }
}

// A negative size reduces on the given side by its absolute value, a positive one extends by that
// amount, and 0 extends to the right or automatically.
TEST_F(PartAssist, ResizeTexts)
{
    EXPECT_EQ(ResizeText(rsRight, -200), "/reduce-right:200");
    EXPECT_EQ(ResizeText(rsLeft, -1), "/reduce-left:1");
    EXPECT_EQ(ResizeText(rsRight, 300), "/extend:300");
    EXPECT_EQ(ResizeText(rsRight, 0), "/extend:right");
    EXPECT_EQ(ResizeText(rsAuto, 0), "/extend:auto");
}

// Each call looks for its own log line. CreateEfi wants an EFI label, in any case once trimmed.
// Resize wants a "=>" on the Size line. DeletePartition wants Hard Disk equal to the disk plus
// one. FormatVolume wants the requested file system after "=>". On failure, the text after the
// first colon of the last line is appended, except for delete, which always gives the bare text.
TEST_F(PartAssist, JudgedByTheLog)
{
    const struct {
        const char* label;
        std::function<bool()> call;
        const char* log; // nullptr: the tool wrote none
        bool ok;
        std::string error;
    } cases[] = {
        {"EFI label", [&] { return partAssist->CreateEfi(1); },
         "Operation: create\r\n  Partition Label :  efi \r\n", true, ""},
        {"EFI failed: the last line's value", [&] { return partAssist->CreateEfi(1); },
         "Partition Label: \r\nResult: Failed: no space\r\n", false,
         "Partition create error: Failed: no space"},
        {"no log: the bare prefix", [&] { return partAssist->CreateEfi(1); }, nullptr, false,
         "Partition create error"},
        {"resized", [&] { return partAssist->Resize(1, 0, rsRight, -200); }, "Size: 7.4GB=>7.2GB", true, ""},
        {"not resized", [&] { return partAssist->Resize(1, 0, rsRight, -200); }, "Size: 7.4GB\r\nerror: 5",
         false, "Partition resize error: 5"},
        {"resize, last line without a value", [&] { return partAssist->Resize(1, 0, rsRight, 300); },
         "Size: 7.4GB\r\nfailed", false, "Partition resize error"},
        {"deleted on disk n + 1", [&] { return partAssist->DeletePartition(1, 0); }, "Hard Disk: 2\r\n", true,
         ""},
        {"deleted elsewhere: the plain text", [&] { return partAssist->DeletePartition(1, 0); },
         "Hard Disk: 1\r\nerror: busy", false, "Partition delete error"},
        {"formatted", [&] { return partAssist->FormatVolume("G:", fstFAT32, "D"); },
         "File System: NTFS => FAT32", true, ""},
        {"format unchanged", [&] { return partAssist->FormatVolume("G:", fstFAT32, "D"); },
         "File System: NTFS", false, "Partition format error: NTFS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        partAssist->LastError = "old";
        if (c.log)
            Log(c.log);
        else
            launcher.Script.push_back({});
        EXPECT_EQ(c.call(), c.ok);
        EXPECT_EQ(partAssist->LastError, c.ok ? "old" : c.error);
        std::vector<TDirEntry> left;
        env.ListDirectory(Logs(), "*.log", left);
        // Each log is deleted after it is read, so the next call can't judge by it.
        EXPECT_TRUE(left.empty()); // every log is read once and goes
    }
}

// A stop during the run overrides a log that says it succeeded, and the log is still removed.
TEST_F(PartAssist, StoppedRunIsNotJudgedByItsLog)
{
    TEvent task;
    const TStopScope scope(task);
    // The tool had written its log when the stop ended it.
    launcher.Script.push_back({"", 0, true, false, [&] {
                                   env.Put(Logs() + "1.log", "Partition Label: EFI");
                                   task.Set();
                               }});
    EXPECT_FALSE(partAssist->CreateEfi(1));
    EXPECT_EQ(partAssist->LastError, "Partition create error");
    std::vector<TDirEntry> left;
    env.ListDirectory(Logs(), "*.log", left);
    EXPECT_TRUE(left.empty()) << "a later call would read the stopped run's log";
}

// Only 2.log is judged, and its line is kept with the blanks around the colon removed; DATA is not
// EFI, so the call fails. Both .log files are deleted, the one in the subfolder too, while
// notes.txt stays.
TEST_F(PartAssist, TheNewestLogCountsAndEveryLogGoes)
{
    launcher.Script.push_back({"", 0, true, false, [this] {
                                   env.Put(Logs() + "old\\0.log", "Partition Label: EFI");
                                   env.Put(Logs() + "2.log", "Partition Label: DATA");
                                   env.Put(Logs() + "notes.txt", "Partition Label: EFI");
                               }});
    EXPECT_FALSE(partAssist->CreateEfi(1));
    EXPECT_EQ(partAssist->Log, (std::vector<std::string>{"Partition Label:DATA"}));
    EXPECT_FALSE(env.FileExists(Logs() + "old\\0.log"));
    EXPECT_FALSE(env.FileExists(Logs() + "2.log"));
    EXPECT_TRUE(env.FileExists(Logs() + "notes.txt"));
}

TEST_F(PartAssist, ExFatIsNeverFormatted)
{
    EXPECT_FALSE(partAssist->FormatVolume("G:", fstExFat, "D"));
    EXPECT_TRUE(launcher.Calls.empty());
}

TEST_F(PartAssist, ListCheckCountsAllocatedPartitionsOfTheDisk)
{
    // Unallocated lines are skipped in any case, and the "1-04" line with two blanks is not
    // counted. Disk 1's ordinals 0 to 2 are therefore 1-02 (-), 1-03 (*) and 1-06 (*), and ordinal
    // 3 does not exist.
    const std::string listing = "Disk 1: 7.5GB\r\n"
                                "1-01 -: Unallocated 1MB\r\n"
                                "0-01 *: NTFS 100GB\r\n"
                                "1-02 -: FAT32 7.3GB\r\n"
                                "1-03 *: FAT32 200MB EFI\r\n"
                                "1-04  *: too long a name\r\n"
                                "1-05 -: unallocated 1MB\r\n"
                                "1-06 *: NTFS 1GB\r\n";
    const struct {
        int disk;
        int ordinal;
        bool flagged;
    } cases[] = {{1, 0, false}, {1, 1, true}, {1, 2, true}, {1, 3, false}, {0, 0, true}, {2, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.disk) + "/" + std::to_string(c.ordinal));
        partAssist->LastError = "untouched";
        Log(listing);
        EXPECT_EQ(partAssist->ListCheck(c.disk, c.ordinal), c.flagged);
        // A listing check never writes LastError.
        EXPECT_EQ(partAssist->LastError, "untouched");
    }
    // Disk 12 is recognised by its first digit.
    Log("1-01 *: FAT32\r\n");
    // Only the first digit of the line is compared, so a line from disk 1 also matches disk 12.
    EXPECT_TRUE(partAssist->ListCheck(12, 0));
    // A failed listing run decides nothing.
    Log("1-01 *: FAT32\r\n", 1);
    // A listing run that fails is not judged by its log.
    EXPECT_FALSE(partAssist->ListCheck(1, 0));
}

// The source is trimmed and, if missing, walked up to its nearest existing parent. A destination
// loses its trailing backslash, and when a file is copied to a file name it becomes that name's
// folder. An empty destination leaves /dest out, and a trailing backslash inside quotes is doubled
// so that it can't escape the closing quote.
TEST_F(PartAssist, CopySourceAndDestination)
{
    env.Put("C:\\Src\\boot\\bcd", "x");
    env.Put("C:\\Src\\efi\\boot.efi", "x");
    env.Put("C:\\Documents and Settings\\张三\\Local Settings\\Temp\\启动 文件\\boot.efi", "x");
    const struct {
        const char* label;
        std::string source;
        std::string destination;
        std::string arguments;
    } cases[] = {
        {"a folder to the root", "C:\\Src\\boot", "", "/src:\"C:\\Src\\boot\""},
        {"a file into a folder", " C:\\Src\\boot\\bcd ", "\\boot\\",
         "/src:\"C:\\Src\\boot\\bcd\" /dest:\"\\boot\""},
        {"a file to a file name: its folder", "C:\\Src\\efi\\boot.efi", "\\EFI\\BOOT\\bootx64.efi",
         "/src:\"C:\\Src\\efi\\boot.efi\" /dest:\"\\EFI\\BOOT\""},
        {"a folder to a dotted name stays", "C:\\Src\\efi", "\\EFI.old",
         "/src:\"C:\\Src\\efi\" /dest:\"\\EFI.old\""},
        {"a missing path becomes its nearest parent", "C:\\Src\\efi\\*.*", "\\EFI",
         "/src:\"C:\\Src\\efi\" /dest:\"\\EFI\""},
        {"a missing file under a missing folder", "C:\\Src\\gone\\x.wim", "\\x.wim",
         "/src:\"C:\\Src\" /dest:\"\\x.wim\""},
        {"blanks and Chinese names stay one argument each",
         "C:\\Documents and Settings\\张三\\Local Settings\\Temp\\启动 文件", "\\EFI\\启动 项",
         "/src:\"C:\\Documents and Settings\\张三\\Local Settings\\Temp\\启动 文件\" /dest:\"\\EFI\\启动 "
         "项\""},
        {"a trailing backslash does not escape the closing quote", "C:\\Src\\boot\\", "",
         "/src:\"C:\\Src\\boot\\\\\""},
        {"a drive's root", "C:\\", "\\EFI", "/src:\"C:\\\\\" /dest:\"\\EFI\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launcher.Calls.clear();
        EXPECT_TRUE(partAssist->CopyToPartition(1, 2, 60000, c.destination, c.source));
        ASSERT_EQ(launcher.Calls.size(), 1u);
        EXPECT_EQ(launcher.Calls[0].CommandLine, Shell("/hd:1 /whide:2 " + c.arguments));
        // The time-out given to the copy becomes the run's time limit.
        EXPECT_EQ(launcher.Calls[0].TimeoutMs, 60000u);
    }
    launcher.Calls.clear();
    // When no parent of the source exists, the copy fails without a run.
    EXPECT_FALSE(partAssist->CopyToPartition(1, 2, 60000, "", "Q:\\nothing\\here"));
    EXPECT_EQ(partAssist->LastError, "File copy error");
    EXPECT_TRUE(launcher.Calls.empty());
}

TEST_F(PartAssist, QuotedArgumentsAcceptWhatTheInterpreterReadsOnlyOutsideQuotes)
{
    env.Put("C:\\A&B (x86)\\f^g", "x");
    // Inside quotes the interpreter reads &, ^, parentheses, | and < > literally, so they are
    // accepted.
    EXPECT_TRUE(partAssist->CopyToPartition(1, 0, 1000, "\\x|y<z>", "C:\\A&B (x86)\\f^g"));
    ASSERT_EQ(launcher.Calls.size(), 1u);
    EXPECT_EQ(launcher.Calls[0].CommandLine,
              Shell("/hd:1 /whide:0 /src:\"C:\\A&B (x86)\\f^g\" /dest:\"\\x|y<z>\""));
}

// '%', '!', a quote and a line break would still act inside quotes, so any of them refuses the
// call before it runs. A format drive must be a letter.
TEST_F(PartAssist, WhatTheInterpreterReadsInsideQuotesIsRefused)
{
    env.Put("C:\\100%\\f", "x");
    env.Put("C:\\Plain\\f", "x");
    const struct {
        const char* label;
        std::function<bool()> call;
        std::string error;
    } cases[] = {
        {"percent in the source", [&] { return partAssist->CopyToPartition(1, 0, 1000, "", "C:\\100%\\f"); },
         "File copy error"},
        {"percent in a walked-up source",
         [&] { return partAssist->CopyToPartition(1, 0, 1000, "", "C:\\100%\\gone"); }, "File copy error"},
        {"a variable in the destination",
         [&] { return partAssist->CopyToPartition(1, 0, 1000, "\\%TEMP%", "C:\\Plain\\f"); },
         "File copy error"},
        {"delayed expansion",
         [&] { return partAssist->CopyToPartition(1, 0, 1000, "\\!x!", "C:\\Plain\\f"); }, "File copy error"},
        {"a quote ends the quoting",
         [&] { return partAssist->CopyToPartition(1, 0, 1000, "\\a\" & del x", "C:\\Plain\\f"); },
         "File copy error"},
        {"a line break", [&] { return partAssist->CopyToPartition(1, 0, 1000, "\\a\nb", "C:\\Plain\\f"); },
         "File copy error"},
        {"a drive that is no letter", [&] { return partAssist->FormatVolume("%:", fstFAT32, "D"); },
         "Partition format error"},
        {"no drive", [&] { return partAssist->FormatVolume("  ", fstFAT32, "D"); }, "Partition format error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(partAssist->LastError, c.error);
    }
    EXPECT_TRUE(launcher.Calls.empty());

    // The tool's own path goes to the interpreter too.
    config->TempDir = "C:\\Temp\\100%\\";
    EXPECT_FALSE(partAssist->InitDisk(1));
    EXPECT_EQ(partAssist->LastError, "Partition initialize error");
    EXPECT_TRUE(launcher.Calls.empty());
}

// Any other character is dropped from the label, and a label that ends up empty is still passed as
// "".
TEST_F(PartAssist, FormatLabelKeepsOnlyLettersDigitsCjkDashAndUnderscore)
{
    const struct {
        const char* label;
        std::string text;
        std::string argument;
    } cases[] = {
        {"plain", "DATA", "/label:\"DATA\""},
        {"blanks and a tab", " My\tStick ", "/label:\"MyStick\""},
        {"shell characters", "a>b^c&d\"e", "/label:\"abcde\""},
        {"Chinese", "VeltraU盘", "/label:\"VeltraU盘\""},
        {"nothing left", "%!", "/label:\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launcher.Calls.clear();
        Log("File System: FAT32 => NTFS");
        EXPECT_TRUE(partAssist->FormatVolume("G:", fstNTFS, c.text));
        ASSERT_EQ(launcher.Calls.size(), 1u);
        EXPECT_EQ(launcher.Calls[0].CommandLine, Shell("/fmt:G /fs:ntfs " + c.argument));
    }
}

// These three operations have no log check: exit code 0 succeeds and 1 fails with the operation's
// text.
TEST_F(PartAssist, ExitCodeDecidesClearCopyAndInit)
{
    const struct {
        const char* label;
        std::function<bool()> call;
        std::string error;
    } cases[] = {
        {"clear", [&] { return partAssist->ClearFiles(1, 0); }, "Partition clear error"},
        {"init", [&] { return partAssist->InitDisk(1); }, "Partition initialize error"},
        {"copy", [&] { return partAssist->CopyToPartition(1, 0, 1000, "", config->TempDir); },
         "File copy error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launcher.Script.push_back({"", 0});
        EXPECT_TRUE(c.call());
        launcher.Script.push_back({"", 1});
        EXPECT_FALSE(c.call());
        EXPECT_EQ(partAssist->LastError, c.error);
    }
}

TEST_F(PartAssist, CopyThatOutlivesItsTimeOutLeaves258)
{
    // The reply's fourth field marks the run as having outlived its time-out.
    launcher.Script.push_back({"", 0, true, true});
    // The thread error is cleared first, so kRunTimedOut can only come from this call.
    SetThreadLastError(0);
    EXPECT_FALSE(partAssist->CopyToPartition(1, 0, 5000, "", config->TempDir));
    EXPECT_EQ(ThreadLastError(), kRunTimedOut);
    EXPECT_EQ(partAssist->LastError, "File copy error");
}

} // namespace
