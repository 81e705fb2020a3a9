/*
 * Runs wimlib-imagex from BinDir's amd64 or x86 folder to capture, append, delete, rename and
 * optimize WIM images. Each public method clears LastError, checks its inputs and the tool's
 * files, resets the target's attributes, builds a command line and hands it to Run. Run streams
 * the tool's output through TToolLines to ShowLine and turns an abort, a start failure or a
 * non-zero exit into LastError. ShowLine keeps the line, passes it to OnOutput and, when
 * WimlibPercent finds a percentage, to OnPercent.
 */
#include "imaging/WimlibClass.h"

#include "base/CommandLine.h"
#include "base/Format.h"
#include "base/PathText.h"
#include "base/Text.h"
#include "base/Utf.h"
#include "core/AppConfig.h"
#include "imaging/WinImagingClass.h"
#include "platform/AppEnvironment.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/ProcessLauncher.h"
#include "platform/Services.h"
#include "platform/VolumeFiles.h"
#include "tools/ToolText.h"

namespace {

constexpr const char* kVssService = "VSS";
constexpr const char* kAbortedError = "Aborted";
constexpr const char* kBadIndexError = "Invalid image index";
constexpr const char* kConfigFileName = "WimlibCapture.ini";
// A line longer than this without a break is shown as it is.
constexpr std::size_t kMaxPendingLine = 65536;

// The only names WimlibPercent accepts before the colon.
const char* const kProgressNames[] = {"Archiving file data", "Calculating integrity table for WIM",
                                      "Creating files", "Extracting file data"};

// wimlib's own exclusions when it captures on Windows without a configuration file.
const char* const kDefaultExclusions[] = {
    "\\$ntfs.log", "\\hiberfil.sys", "\\pagefile.sys", "\\swapfile.sys", "\\System Volume Information",
    "\\RECYCLER",  "\\$RECYCLE.BIN", "\\$Recycle.Bin", "\\Windows\\CSC",
};

// clHigh gives LZX, clMax gives LZMS (Capture adds --solid for it), and any other level gives
// XPRESS.
const char* CompressionName(TCompressLevel level)
{
    switch (level) {
    case clHigh:
        return "LZX";
    case clMax:
        return "LZMS";
    default:
        return "XPRESS";
    }
}

// Texts that reach wimlib as arguments: one starting with "-" would be read as
// an option, and a control character breaks the command line.
bool ValidImageText(const std::string& text)
{
    if (!text.empty() && text[0] == '-')
        return false;
    // Tab, CR and LF are below 0x20 and so are refused. Bytes from 0x80 up pass, so UTF-8 names
    // are accepted.
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// The source folder with its trailing backslash, quoted only when it must be
// (a quoted "C:\" would otherwise end in an escaped quote).
std::string SourceArgument(const std::string& source)
{
    // "C:" becomes "C:\" unquoted; "D:\My Data" keeps its added backslash and goes through
    // QuoteArgument.
    const std::string folder = IncludeTrailingDelimiter(source);
    if (folder.find_first_of(" \t\"") == std::string::npos)
        return folder;
    return QuoteArgument(folder);
}

std::optional<std::string> LineText(std::string_view bytes)
{
    // Decodes the tool's OEM-code-page bytes and trims them; a blank line yields nothing.
    std::string text = Trim(OemToUtf8(bytes));
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace

// Appends the chunk, finds the last line break and picks the text to show: the open tail after
// that break when it qualifies, else the last non-empty complete line. Show then drops a repeat.
// Only the tail stays in pending_.
std::optional<std::string> TToolLines::Feed(std::string_view bytes)
{
    pending_.append(bytes);
    // With "a\r\nbc" the last break is at 2, so tailAt is 3 and the tail is "bc". With no break,
    // tailAt is 0 and everything is tail.
    const std::size_t end = pending_.find_last_of("\r\n");
    const std::size_t tailAt = end == std::string::npos ? 0 : end + 1;
    // The last non-empty complete line.
    std::optional<std::string> previous;
    const std::string_view complete(pending_.data(), tailAt == 0 ? 0 : end);
    // Walks back from the end of complete until a line is non-empty. complete ends before the last
    // break, so "a\r\n" leaves "a\r", whose empty piece after \r is passed over and "a" is taken.
    for (std::size_t stop = complete.size(); !previous && tailAt != 0;) {
        const std::size_t breakAt =
            stop == 0 ? std::string_view::npos : complete.find_last_of("\r\n", stop - 1);
        const std::size_t start = breakAt == std::string_view::npos ? 0 : breakAt + 1;
        previous = LineText(complete.substr(start, stop - start));
        if (breakAt == std::string_view::npos)
            break;
        stop = breakAt;
    }
    // wimlib leaves its progress line open until it redraws it, so the text
    // after the last break counts as a line too, unless it is shorter than
    // the line before it (the chunk ended inside it) or may end inside a
    // character.
    std::optional<std::string> last;
    if (tailAt < pending_.size() && static_cast<unsigned char>(pending_.back()) < 0x80)
        last = LineText(std::string_view(pending_).substr(tailAt));
    // With pending "Extracting file data: 1 MiB (10%)\rExtracting f", the tail is shorter than the
    // line before it, so it is dropped and that line is shown.
    if (last && previous && last->size() < previous->size())
        last.reset();
    // Only the unfinished tail is kept for the next chunk. Beyond kMaxPendingLine it is cleared,
    // so the buffer cannot grow without end.
    pending_.erase(0, tailAt);
    if (pending_.size() > kMaxPendingLine)
        pending_.clear();
    return Show(last ? last : previous);
}

// Called after the tool ends: the remaining tail counts as a line, whatever its length or last
// byte.
std::optional<std::string> TToolLines::Flush()
{
    std::optional<std::string> text = LineText(pending_);
    pending_.clear();
    return Show(text);
}

// Passes a line on only when it differs from the last one passed, so a progress line redrawn
// unchanged is not shown twice.
std::optional<std::string> TToolLines::Show(std::optional<std::string> line)
{
    if (!line || *line == shown_)
        return std::nullopt;
    shown_ = *line;
    return line;
}

// "Archiving file data: 120 MiB of 480 MiB (25%) done" gives 25. An unknown name, a missing "(" or
// "%", or a "%" before the "(" gives -1.
int WimlibPercent(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return -1;
    const std::string_view name = TrimView(line.substr(0, colon));
    bool known = false;
    for (const char* progress : kProgressNames)
        known = known || name == progress;
    const std::size_t open = line.find('(');
    const std::size_t percent = line.find('%');
    if (!known || open == std::string_view::npos || percent == std::string_view::npos || percent < open)
        return -1;
    const std::string_view digits = TrimView(line.substr(open + 1, percent - open - 1));
    // At most nine digits, so value stays below 10^9 and inside int.
    if (digits.empty() || digits.size() > 9)
        return -1;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Lists wimlib's defaults, then each excluded folder inside source, relative to it with a leading
// backslash: source "D:\Data" and folder "d:/Data/Temp/" give "\Temp", while "D:\Data" itself is
// skipped. The result is UTF-16LE bytes behind a byte-order mark.
std::string WimlibConfigText(const std::string& source, const std::vector<std::string>& excluded)
{
    std::string text = "[ExclusionList]\r\n";
    for (const char* path : kDefaultExclusions)
        text += std::string(path) + "\r\n";
    const std::string root = IncludeTrailingDelimiter(source);
    for (std::string folder : excluded) {
        for (char& c : folder) {
            if (c == '/')
                c = '\\';
        }
        folder = ExcludeTrailingDelimiter(folder);
        if (folder.size() <= root.size() || !SameText(std::string_view(folder).substr(0, root.size()), root))
            continue; // not inside the captured folder
        text += "\\" + folder.substr(root.size()) + "\r\n";
    }
    const std::u16string wide = u"\xFEFF" + Utf8ToUtf16(text);
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    // Low byte first for each UTF-16 unit, which makes the bytes little-endian.
    for (const char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TWimlibClass::TWimlibClass(TAppConfig& config, IProcessLauncher& launcher, IServiceManager& services,
                           IVolumeFiles& volumeFiles, TWinImagingClass& images, bool windows64)
    : config_(config), env_(config.Environment()), launcher_(launcher), services_(services),
      volumeFiles_(volumeFiles), images_(images)
{
    const std::string folder = config.BinDir + (windows64 ? "amd64\\" : "x86\\");
    ToolPath = folder + "wimlib-imagex.exe";
    LibraryPath = folder + "libwim-15.dll";
}

bool TWimlibClass::VerifyTool()
{
    if (config_.VerifyFile(ToolPath) && config_.VerifyFile(LibraryPath))
        return true;
    LastError = kFileVerifyError;
    return false;
}

// Succeeds when the VSS start type can be read and is not disabled, or when a disabled service is
// switched to demand start.
bool TWimlibClass::CheckVss()
{
    std::uint32_t startType = 0;
    if (services_.StartType(kVssService, startType) &&
        (startType != kServiceDisabled || services_.SetStartType(kVssService, kServiceDemandStart)))
        return true;
    LastError = kVssServiceError;
    return false;
}

bool TWimlibClass::Aborted() const
{
    return AbortFlag != nullptr && AbortFlag->load() != 0;
}

void TWimlibClass::ShowLine(const std::string& line)
{
    OutputLine = line;
    if (OnOutput)
        OnOutput(*this, Tag, line);
    const int percent = WimlibPercent(line);
    if (percent >= 0 && OnPercent)
        OnPercent(*this, Tag, percent);
}

bool TWimlibClass::Capture(const std::string& source, const std::string& wimFile, bool snapshot,
                           bool overwrite, TCompressLevel compression, const std::string& description,
                           const std::string& name, const std::vector<std::string>& excluded)
{
    LastError.clear();
    const std::string imageName = Trim(name);
    const std::string imageDescription = Trim(description);
    if (!ValidImageText(imageName) || !ValidImageText(imageDescription)) {
        LastError = kImageTextError;
        return false;
    }
    if (!VerifyTool() || !CheckVss())
        return false;
    // A source with a drive letter needs that drive ready: "E:\Docs" checks "E:\".
    if (source.size() >= 2 && source[1] == ':' && !env_.Drives().DriveReady(source.substr(0, 2) + "\\")) {
        LastError = "Drive not ready: " + source.substr(0, 2);
        return false;
    }
    const std::string folder = ExtractFileDir(wimFile);
    if (!env_.ForceFolder(folder) || !env_.Drives().IsWritable(folder)) {
        LastError = "Cannot write to " + folder;
        return false;
    }

    // With overwrite, a failed removal leaves exists true, so the image is appended to the file
    // instead.
    bool exists = env_.Files().FileExists(wimFile);
    if (exists && overwrite) {
        volumeFiles_.SetAttributes(wimFile, kAttrNormal);
        exists = !env_.RemoveFile(wimFile);
    }
    TargetWim = wimFile;
    // Run reads TargetWim and AppendingToWim after an abort to decide its cleanup.
    AppendingToWim = exists && images_.IsWimFile(wimFile);
    if (exists)
        volumeFiles_.SetAttributes(wimFile, kAttrNormal);

    // The arguments go in this order: "capture" or "append", source, file, name, description and
    // compression, then " --solid" for clMax and " --snapshot" when snapshot is set.
    std::string commandLine =
        Format("\"%s\" %s %s \"%s\" %s %s --compress=%s%s%s", ToolPath.c_str(), exists ? "append" : "capture",
               SourceArgument(source).c_str(), wimFile.c_str(), QuoteArgument(imageName).c_str(),
               QuoteArgument(imageDescription).c_str(), CompressionName(compression),
               compression == clMax ? " --solid" : "", snapshot ? " --snapshot" : "");
    std::string configFile;
    // The configuration file is written only when folders are excluded, and it is removed after
    // Run whatever the result.
    if (!excluded.empty()) {
        configFile = config_.TempDir + kConfigFileName;
        if (!env_.ForceFolder(config_.TempDir) ||
            !env_.WriteFile(configFile, WimlibConfigText(source, excluded))) {
            LastError = "Cannot write to " + configFile;
            return false;
        }
        commandLine += " --config=\"" + configFile + "\"";
    }
    // createdTarget is !exists, so an aborted new capture removes its partial file.
    const bool done = Run(commandLine, true, !exists);
    if (!configFile.empty())
        env_.RemoveFile(configFile);
    return done;
}

bool TWimlibClass::DeleteImage(const std::string& wimFile, int index)
{
    LastError.clear();
    if (!VerifyTool())
        return false;
    // This read's own list: a page may read another file's list meanwhile.
    std::vector<TWimImageInfo> images;
    if (!images_.ReadImageList(wimFile, images)) {
        LastError = images_.LastError();
        return false;
    }
    // index is 1-based: with 3 images, 1 to 3 pass, while 0 and 4 give kBadIndexError.
    if (index < 1 || static_cast<std::size_t>(index) > images.size()) {
        LastError = kBadIndexError;
        return false;
    }
    volumeFiles_.SetAttributes(wimFile, kAttrNormal);
    return Run(Format("\"%s\" delete \"%s\" %d", ToolPath.c_str(), wimFile.c_str(), index), false, false);
}

bool TWimlibClass::SetImageInfo(const std::string& wimFile, int index, const std::string& name,
                                const std::string& description)
{
    LastError.clear();
    if (!ValidImageText(name) || !ValidImageText(description)) {
        LastError = kImageTextError;
        return false;
    }
    if (!VerifyTool())
        return false;
    volumeFiles_.SetAttributes(wimFile, kAttrNormal);
    // The index goes to the tool without a check of the image list.
    return Run(Format("\"%s\" info \"%s\" %d %s %s", ToolPath.c_str(), wimFile.c_str(), index,
                      QuoteArgument(name).c_str(), QuoteArgument(description).c_str()),
               false, false);
}

// Run also calls this to rewrite a WIM after an aborted append.
bool TWimlibClass::Optimize(const std::string& wimFile)
{
    LastError.clear();
    if (!VerifyTool())
        return false;
    volumeFiles_.SetAttributes(wimFile, kAttrNormal);
    return Run(Format("\"%s\" optimize \"%s\"", ToolPath.c_str(), wimFile.c_str()), false, false);
}

bool TWimlibClass::Run(const std::string& commandLine, bool cleanUpCapture, bool createdTarget)
{
    // Feeds each chunk to Lines and shows whatever comes out. AbortRequested latches once the
    // abort flag is seen, so Stopped stays true after the flag is reset.
    class TSink : public IOutputSink {
    public:
        explicit TSink(TWimlibClass& owner) : owner_(owner) {}
        void OnChunk(std::string_view bytes) override
        {
            if (std::optional<std::string> line = Lines.Feed(bytes))
                owner_.ShowLine(*line);
        }
        bool AbortRequested() override
        {
            Stopped = Stopped || owner_.Aborted();
            return Stopped;
        }
        TToolLines Lines;
        bool Stopped = false;

    private:
        TWimlibClass& owner_;
    };

    LastCommand = commandLine;
    OutputLine.clear();
    TSink sink(*this);
    std::uint32_t exitCode = 0;
    const bool ended = launcher_.Stream(commandLine, std::string(), sink, exitCode);
    // On an abort the tail is not flushed and the exit code is ignored.
    if (sink.Stopped) {
        if (cleanUpCapture) {
            if (AppendingToWim) {
                // The broken append left data behind the images; rewriting drops it.
                AbortFlag->store(0);
                Optimize(TargetWim);
            } else if (createdTarget) {
                env_.RemoveFile(TargetWim);
            }
        }
        // Set after the cleanup, because Optimize clears LastError.
        LastError = kAbortedError;
        return false;
    }
    if (std::optional<std::string> rest = sink.Lines.Flush())
        ShowLine(*rest);
    if (!ended) {
        LastError = kToolStartError;
        return false;
    }
    if (exitCode != 0) {
        // A failing exit reports the last shown line, usually the tool's own message; only when
        // the tool showed nothing is the code used, such as "Exit code 2".
        LastError = OutputLine.empty() ? Format("Exit code %u", exitCode) : OutputLine;
        return false;
    }
    return true;
}
