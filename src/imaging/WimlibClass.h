#pragma once

#include "core/Constants.h" // TCompressLevel

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IAppEnvironment;
class IProcessLauncher;
class IServiceManager;
class IVolumeFiles;
class TAppConfig;
class TWinImagingClass;

inline constexpr const char* kVssServiceError = "Volume Shadow Copy Service error";
// A name or description the tool would read as an option or that breaks its line.
inline constexpr const char* kImageTextError = "Invalid image name or description";
inline constexpr const char* kToolStartError = "The tool could not be started";

// Picks the line to show from a tool's console output as it arrives. wimlib
// redraws its progress line after a bare CR, so CR, LF and CRLF all end a
// line, and the open text after the last break is shown as a line too. A chunk
// that ends in the middle of a line (its open text is shorter than the line
// before it) shows the previous complete line; the rest waits for the next
// chunk, so a character split between chunks stays whole. Lines are converted
// from the OEM code page and trimmed; blank lines and a repeat of the line
// shown last are not shown.
class TToolLines {
public:
    // The line to show after this chunk, if any.
    std::optional<std::string> Feed(std::string_view bytes);
    // What is left after the tool ended, if not shown yet.
    std::optional<std::string> Flush();

private:
    std::optional<std::string> Show(std::optional<std::string> line);

    std::string pending_;
    std::string shown_;
};

// The percentage of a progress line of one of the four wimlib phases (the
// text between the first "(" and the first "%"), -1 for any other line.
int WimlibPercent(std::string_view line);

// The wimlib configuration file for a capture: wimlib's own Windows default
// exclusions and the given folders (absolute Windows paths) that lie under
// source, as paths from the captured folder. UTF-16LE with a byte order mark.
std::string WimlibConfigText(const std::string& source, const std::vector<std::string>& excluded);

// Captures a folder into a WIM file and deletes, renames and optimises images
// with the wimlib command-line tool, reporting its progress lines as they come
// and stopping it when the task's abort byte is set. Operations succeed only
// when the tool ends with exit code 0; otherwise LastError holds its last line.
class TWimlibClass {
public:
    // windows64: 64-bit Windows, whichever the program's own build.
    TWimlibClass(TAppConfig& config, IProcessLauncher& launcher, IServiceManager& services,
                 IVolumeFiles& volumeFiles, TWinImagingClass& images, bool windows64);

    // Both the tool and its library pass the component check.
    bool VerifyTool();
    // excluded: folders kept out of the image (absolute paths under source).
    bool Capture(const std::string& source, const std::string& wimFile, bool snapshot, bool overwrite,
                 TCompressLevel compression, const std::string& description, const std::string& name,
                 const std::vector<std::string>& excluded = {});
    // index: 1 to the image count; anything else runs nothing.
    bool DeleteImage(const std::string& wimFile, int index);
    bool SetImageInfo(const std::string& wimFile, int index, const std::string& name,
                      const std::string& description);
    bool Optimize(const std::string& wimFile);

    std::atomic<std::uint8_t>* AbortFlag = nullptr; // set by the caller before each use
    std::string ToolPath;
    std::string LibraryPath;
    std::string TargetWim;
    std::string LastError;
    std::string OutputLine; // the latest line the tool printed
    int Tag = 0;            // passed back in both events
    std::uint8_t TaskKind = 0;
    bool AppendingToWim = false;
    std::function<void(TWimlibClass&, int tag, const std::string& text)> OnOutput;
    std::function<void(TWimlibClass&, int tag, int percent)> OnPercent;
    // The command line of the last run, for logs.
    std::string LastCommand;

private:
    bool CheckVss();
    bool Run(const std::string& commandLine, bool cleanUpCapture, bool createdTarget);
    void ShowLine(const std::string& line);
    bool Aborted() const;

    TAppConfig& config_;
    IAppEnvironment& env_;
    IProcessLauncher& launcher_;
    IServiceManager& services_;
    IVolumeFiles& volumeFiles_;
    TWinImagingClass& images_;
};
