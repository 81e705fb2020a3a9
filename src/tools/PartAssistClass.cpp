/*
 * Drives the PartAssist command-line tool for disk work. Each public operation first calls
 * Available. Available makes sure that the tool extracted from the verified archive is present and
 * unchanged, and extracts it again otherwise. The operation then builds a command line with the
 * tool's path and arguments quoted and runs it through Shell in the tool's folder. The outcome is
 * judged either by the shell's result alone or by the newest log the tool wrote, which LoadLog
 * reads into Log and then deletes.
 */
#include "tools/PartAssistClass.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/FileSearch.h"
#include "core/ProcessRunner.h"
#include "core/StopScope.h"
#include "core/VolumeLabel.h"
#include "platform/AppEnvironment.h"
#include "platform/ArchiveExtractor.h"
#include "platform/CodePage.h"
#include "platform/Event.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "tools/ToolText.h"

#include <algorithm>

namespace {

// Folder below the temporary folder that holds the default build of the tool.
constexpr const char* kToolFolder = "PACMDforUSB";
// The build for Windows before Vista, when the archive carries one.
constexpr const char* kToolFolderNt5 = "PACMDforUSB_NT5";
constexpr const char* kToolName = "PartAssist.exe";

} // namespace

std::string ResizeText(TResizeSide side, int sizeMiB)
{
    static const char* const sides[] = {"left", "right", "auto"};
    // A side beyond rsAuto is read as rsAuto, so the table is never indexed out of range.
    const char* sideText = sides[side <= rsAuto ? side : rsAuto];
    // A negative size shrinks by its magnitude: (rsLeft, -512) gives "/reduce-left:512". The
    // negation is done in long long so that the smallest int cannot overflow. A positive size
    // ignores the side: (rsRight, 1024) gives "/extend:1024".
    if (sizeMiB < 0)
        return std::string("/reduce-") + sideText + ":" + std::to_string(-static_cast<long long>(sizeMiB));
    if (sizeMiB > 0)
        return "/extend:" + std::to_string(sizeMiB);
    // Zero lets the side decide: (rsAuto, 0) gives "/extend:auto".
    return std::string("/extend:") + sideText;
}

bool InterpretedInQuotes(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // 0x7F counts as a control character along with the bytes below 0x20; bytes of 0x80 and up
        // pass, so non-ASCII text is kept.
        return c == '"' || c == '%' || c == '!' || byte < 0x20 || byte == 0x7F;
    });
}

std::string QuotedArgumentText(const std::string& text)
{
    const size_t kept = text.find_last_not_of('\\');
    // trailing counts the backslashes after the last other character. For "D:\", kept is 1 and
    // trailing is 1, giving "D:\\". A text of backslashes only has all of them doubled, and an
    // empty text stays empty.
    const size_t trailing = text.size() - (kept == std::string::npos ? 0 : kept + 1);
    return text + std::string(trailing, '\\');
}

TPartAssistClass::TPartAssistClass(TProcessRunner& runner, TAppConfig& config, IAppEnvironment& files,
                                   ISystemInfo& system, IArchiveExtractor* archive)
    : Archive(config.BinDir + "PACmd.7z"), runner_(runner), config_(config), files_(files), system_(system),
      archive_(archive), extracted_(files, "log")
{
    // Sets ExePath and LogDir at once, so both are usable before any operation has run.
    Locate();
}

TPartAssistClass::~TPartAssistClass()
{
    // Locates again so that the folder deleted is the one of the build chosen now, which may be
    // the build for old Windows.
    Locate();
    const std::string folder = ExtractFileDir(ExePath);
    if (!folder.empty() && files_.Files().DirectoryExists(folder))
        files_.DeleteTree(folder);
}

void TPartAssistClass::Locate()
{
    ExePath = config_.TempDir + kToolFolder + "\\" + kToolName;
    // Below Windows 6, the old-Windows build is taken only if its file exists; otherwise the
    // default path stays.
    if (system_.WindowsVersion().Major < 6) {
        const std::string nt5 = config_.TempDir + kToolFolderNt5 + "\\" + kToolName;
        if (files_.Files().FileExists(nt5))
            ExePath = nt5;
    }
    // Logs are looked for in a log folder beside whichever build was chosen.
    LogDir = IncludeTrailingDelimiter(ExtractFileDir(ExePath)) + "log\\";
}

void TPartAssistClass::DeleteToolFolders()
{
    for (const char* name : {kToolFolder, kToolFolderNt5}) {
        const std::string folder = config_.TempDir + name;
        if (files_.Files().DirectoryExists(folder))
            files_.DeleteTree(folder);
    }
    // The record goes with the folders, so no Intact check can pass until a new extraction is
    // recorded.
    extracted_.Clear();
}

bool TPartAssistClass::Available()
{
    Locate();
    // The tool runs with administrator rights from the user's temporary
    // folder, which the user's other programs may write: only files that came
    // out of the verified archive run, and only unchanged. A full digest of
    // each is cheap beside a run of the tool, and cheaper than extracting the
    // archive again for every call.
    if (extracted_.Intact(ExtractFileDir(ExePath), ExePath))
        return true;
    // Changed, added or never extracted here: the folders go, and with them
    // anything placed beside the tool.
    DeleteToolFolders();
    // The archive is checked before anything comes out of it; a failing check leaves the tool
    // folders deleted.
    if (!config_.VerifyFile(Archive)) {
        LastError = kFileVerifyError;
        return false;
    }
    std::string error;
    // Without an extractor nothing is extracted, and the Intact check below fails with
    // kFileExtractError. The extractor's error text is not used: the check of the files decides.
    if (archive_)
        archive_->ExtractAll(Archive, config_.TempDir, config_.Services.ArchivePassword, error);
    // Both folders are recorded, whichever of them the archive carried.
    for (const char* name : {kToolFolder, kToolFolderNt5})
        extracted_.Record(config_.TempDir + name);
    // The archive may hold the build for old Windows too: choose again.
    Locate();
    if (extracted_.Intact(ExtractFileDir(ExePath), ExePath))
        return true;
    LastError = kFileExtractError;
    return false;
}

bool TPartAssistClass::Shell(const std::string& commandLine, std::uint32_t timeoutMs)
{
    // The tool's own path reaches the interpreter inside quotes as well.
    if (InterpretedInQuotes(ExePath))
        return false;
    // Runs hidden, in the tool's folder, where the tool also writes its logs.
    return runner_.RunShellCommand(commandLine, kShowHidden, ExtractFileDir(ExePath), timeoutMs);
}

bool TPartAssistClass::LoadLog()
{
    Log.clear();
    std::vector<std::string> logs;
    // Without any log file the call fails and Log stays empty.
    if (!ListFiles(files_.Files(), LogDir, "*.log", logs, false))
        return false;
    std::string bytes;
    files_.ReadFile(logs.back(), bytes);
    // The log is converted from the ANSI code page, trimmed and split into lines. "name : value"
    // lines become "name:value" with both parts trimmed; other lines are kept as they stand.
    for (const std::string& line : SplitLines(Trim(AnsiToUtf8(bytes)))) {
        const TNameValue pair = SplitNameValue(line);
        Log.push_back(pair.HasName ? Trim(pair.Name) + ":" + Trim(pair.Value) : line);
    }
    // Every run writes a new log; old ones would be read for the next call.
    for (const std::string& log : logs)
        files_.RemoveFile(log);
    return true;
}

bool TPartAssistClass::ReadLog(const std::string& key, const std::string& expected, std::string& detail)
{
    detail.clear();
    if (!LoadLog())
        return false;
    // A case-insensitive match or a contained value both count: Resize expects "=>" somewhere in
    // its Size value.
    const std::string value = ValueOf(Log, key);
    if (SameText(value, expected) || ContainsText(value, expected))
        return true;
    // The detail is the trimmed value of the last log line, or empty when the log had no lines.
    detail = Log.empty() ? std::string() : Trim(SplitNameValue(Log.back()).Value);
    return false;
}

bool TPartAssistClass::JudgedByLog(const std::string& commandLine, const std::string& key,
                                   const std::string& expected, const char* errorText, bool prefixForm)
{
    // The log alone tells the outcome; the tool's exit code does not. A run
    // ended by a stop may have left a log of its own: it is cleared, never
    // trusted.
    if (!Shell(commandLine, kWaitInfinite) && StopRequested()) {
        LoadLog();
        // prefixForm joins the detail into the message through Prefixed; the plain form uses
        // errorText alone.
        LastError = prefixForm ? Prefixed(errorText, "") : std::string(errorText);
        return false;
    }
    std::string detail;
    if (ReadLog(key, expected, detail))
        return true;
    LastError = prefixForm ? Prefixed(errorText, detail) : std::string(errorText);
    return false;
}

bool TPartAssistClass::ListCheck(int n, int ordinal)
{
    if (!Available())
        return false;
    // A failed shell run ends the check with false before any log is read.
    if (!Shell(Format("\"%s\" /list:%d", ExePath.c_str(), n), kWaitInfinite))
        return false;
    // Its result is not checked: without a log, Log is empty, the loop finds nothing and the
    // answer is false.
    LoadLog();
    const char diskDigit = std::to_string(n)[0];
    int count = 0;
    for (const std::string& line : Log) {
        const TNameValue pair = SplitNameValue(line);
        // Only six-character names whose first character is the first digit of n count as
        // partition lines of this disk.
        if (!pair.HasName || pair.Name.size() != 6 || pair.Name[0] != diskDigit)
            continue;
        if (ContainsText(pair.Value, "Unallocated"))
            continue;
        // With ordinal 1, the second counted line that does not mention Unallocated decides; true
        // means its name ends in '*'.
        if (count == ordinal)
            return pair.Name.back() == '*';
        ++count;
    }
    return false;
}

bool TPartAssistClass::CreateEfi(int n)
{
    if (!Available())
        return false;
    // Success is a Partition Label value in the log that equals or contains EFI.
    return JudgedByLog(Format("\"%s\" /hd:%d /cre /pri /size:auto /end /fs:fat32 /hide /align /label:%s",
                              ExePath.c_str(), n, "EFI"),
                       "Partition Label", "EFI", kPartitionCreateError, true);
}

bool TPartAssistClass::Resize(int n, int index, TResizeSide side, int sizeMiB)
{
    if (!Available())
        return false;
    // A Size value in the log containing "=>" counts as success.
    return JudgedByLog(Format("\"%s\" /hd:%d /resize:%d %s /align", ExePath.c_str(), n, index,
                              ResizeText(side, sizeMiB).c_str()),
                       "Size", "=>", kPartitionResizeError, true);
}

bool TPartAssistClass::DeletePartition(int n, int index)
{
    if (!Available())
        return false;
    // Success is a Hard Disk value in the log holding n + 1, for example "1" for disk 0. The error
    // carries no detail.
    return JudgedByLog(Format("\"%s\" /hd:%d /del:%d", ExePath.c_str(), n, index), "Hard Disk",
                       std::to_string(n + 1), kPartitionDeleteError, false);
}

bool TPartAssistClass::FormatVolume(const std::string& volume, TFileSystemType fs, const std::string& label)
{
    // Other file systems fail before Available, so nothing is extracted for them.
    if (fs != fstFAT32 && fs != fstNTFS) {
        LastError = kPartitionFormatError;
        return false;
    }
    if (!Available())
        return false;
    // Only the first character of the trimmed volume is used: "E:\Data" gives "E". Anything but an
    // ASCII letter fails.
    const std::string drive = Trim(volume).substr(0, 1);
    if (drive.empty() || !IsAsciiLetter(drive[0])) {
        LastError = kPartitionFormatError;
        return false;
    }
    const std::string fsText(Text(fs));
    // The command takes the file system's text in lower case; the log is expected to carry "=> "
    // followed by the text as Text returns it.
    return JudgedByLog(Format("\"%s\" /fmt:%s /fs:%s /label:\"%s\"", ExePath.c_str(), drive.c_str(),
                              AsciiLowerCase(fsText).c_str(), CommandLineLabel(label).c_str()),
                       "File System", "=> " + fsText, kPartitionFormatError, true);
}

bool TPartAssistClass::ClearFiles(int n, int index)
{
    if (!Available())
        return false;
    // Judged by the shell run alone; no log is read here.
    if (Shell(Format("\"%s\" /hd:%d /whide:%d /delfiles", ExePath.c_str(), n, index), kWaitInfinite))
        return true;
    LastError = kPartitionClearError;
    return false;
}

bool TPartAssistClass::CopyToPartition(int n, int index, std::uint32_t timeoutMs,
                                       const std::string& destination, const std::string& source)
{
    if (!Available())
        return false;
    IFileSystem& files = files_.Files();
    std::string from = Trim(source);
    // Climbs to the nearest existing parent: for a missing "C:\Data\new.txt" under an existing
    // "C:\Data", the folder is copied. Reaching an empty parent, or one equal to itself, fails.
    while (!files.FileExists(from) && !files.DirectoryExists(from)) {
        const std::string parent = ExtractFileDir(from);
        if (parent.empty() || parent == from) {
            LastError = kFileCopyError;
            return false;
        }
        from = parent;
    }
    std::string to;
    if (!destination.empty()) {
        to = destination;
        // A file source with a destination that has an extension is read as naming the target
        // file, so its folder is used: "\boot\menu.lst" becomes "\boot".
        if (files.FileExists(from) && !ExtractFileExt(to).empty())
            to = ExtractFileDir(to);
        to = ExcludeTrailingDelimiter(to);
    }
    // Both are quoted (blanks are common: "Documents and Settings"); what the
    // interpreter reads even inside quotes cannot go.
    if (InterpretedInQuotes(from) || InterpretedInQuotes(to)) {
        LastError = kFileCopyError;
        return false;
    }
    const std::string destPart =
        destination.empty() ? std::string() : Format(" /dest:\"%s\"", QuotedArgumentText(to).c_str());
    if (Shell(Format("\"%s\" /hd:%d /whide:%d /src:\"%s\"%s", ExePath.c_str(), n, index,
                     QuotedArgumentText(from).c_str(), destPart.c_str()),
              timeoutMs))
        return true;
    LastError = kFileCopyError;
    return false;
}

bool TPartAssistClass::InitDisk(int n)
{
    if (!Available())
        return false;
    // As with ClearFiles, only the shell result decides.
    if (Shell(Format("\"%s\" /init:%d", ExePath.c_str(), n), kWaitInfinite))
        return true;
    LastError = kPartitionInitializeError;
    return false;
}
