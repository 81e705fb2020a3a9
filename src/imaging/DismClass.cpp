#include "imaging/DismClass.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "core/VersionCompare.h"
#include "platform/AppEnvironment.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/FsRedirection.h"
#include "platform/ProcessLauncher.h"
#include "platform/SystemInfo.h"
#include "platform/ThreadError.h"
#include "tools/ToolText.h"

namespace {

// Takes the child's chunks as they arrive and answers the abort polls.
class TDismSink : public IOutputSink {
public:
    TDismSink(std::atomic<std::uint8_t>* abortFlag, const TDismClass::TChunkHandler& onChunk)
        : abortFlag_(abortFlag), onChunk_(onChunk)
    {
    }
    void OnChunk(std::string_view bytes) override
    {
        raw_.append(bytes);
        if (onChunk_)
            onChunk_(Trim(AnsiToUtf8(bytes)));
    }
    // The task's stop is the runner's to watch.
    bool AbortRequested() override { return abortFlag_ && abortFlag_->load() != 0; }
    // Converted as a whole, so a character split between two chunks survives.
    std::string Text() const { return AnsiToUtf8(raw_); }

private:
    std::atomic<std::uint8_t>* abortFlag_;
    const TDismClass::TChunkHandler& onChunk_;
    std::string raw_;
};

} // namespace

std::string DriverExportArguments(const std::string& folder)
{
    return "/online /Export-Driver /Destination:\"" + ExcludeTrailingDelimiter(folder) + "\"";
}

TDismClass::TDismClass(TProcessRunner& runner, TAppConfig& config, ISystemInfo& system,
                       IFsRedirection* redirection)
    : runner_(runner), config_(config), system_(system), redirection_(redirection)
{
    // A 64-bit build of this program only runs on 64-bit Windows.
    const bool windows64 = sizeof(void*) == 8 || system.IsWow64();
    SystemPath = IncludeTrailingDelimiter(system.SystemDir()) + "Dism.exe";
    ShippedPath = config.BinDir + (windows64 ? "amd64\\" : "x86\\") + "dism.exe";
}

bool TDismClass::Shipped() const
{
    return SameText(ExePath, ShippedPath);
}

bool TDismClass::Choose()
{
    IAppEnvironment& env = config_.Environment();
    std::string systemVersion;
    bool systemExists = false;
    {
        // A 32-bit program must see the real system folder, not the 32-bit one.
        const TRedirectionOff off(redirection_, system_.IsWow64());
        systemVersion = env.FileVersion(SystemPath);
        systemExists = env.Files().NativeFileExists(SystemPath);
    }
    ExePath = SystemPath;
    usable_ = systemExists;
    if (config_.VerifyFile(ShippedPath)) {
        const std::string shippedVersion = env.FileVersion(ShippedPath);
        // Without a system DISM (XP, Vista) any shipped version is newer.
        if (!shippedVersion.empty() &&
            CompareVersions(shippedVersion, systemVersion.empty() ? "0" : systemVersion) == 1) {
            ExePath = ShippedPath;
            usable_ = env.Files().FileExists(ShippedPath);
        }
    }
    chosen_ = true;
    return usable_;
}

bool TDismClass::Run(const std::string& arguments, std::string& output, const TChunkHandler& onChunk,
                     std::uint32_t* exitCode)
{
    output.clear();
    if (exitCode)
        *exitCode = 0;
    if (!chosen_)
        Choose();
    if (!usable_) {
        LastError = kDismMissing;
        return false;
    }
    const bool shipped = Shipped();
    const std::string commandLine = "\"" + ExePath + "\" /English " + Trim(arguments);
    const std::string workDir = shipped ? config_.BinDir : system_.SystemDir();
    const TRedirectionOff off(shipped ? nullptr : redirection_, system_.IsWow64());
    TDismSink sink(AbortFlag, onChunk);
    std::uint32_t code = 0;
    const bool ended = runner_.RunStream(commandLine, sink, code, workDir);
    output = sink.Text();
    if (exitCode)
        *exitCode = code;
    if (!ended) {
        LastError = code == kRunStopped ? SystemErrorText(kRunStopped)
                                        : Prefixed(kProgramStartError, SystemErrorText(ThreadLastError()));
        return false;
    }
    return true;
}

bool TDismClass::Probe()
{
    const std::lock_guard hold(probeLock_);
    if (probed_)
        return works_;
    works_ = exportsDrivers_ = false;
    std::string output;
    std::uint32_t code = 0;
    if (Choose() && Run("/?", output, {}, &code) && SplitLines(Trim(output)).size() > 2) {
        works_ = true;
        // Older versions answer the option with an error that names it as
        // typed ("/Export-Driver"); their help never holds these words.
        if (Run("/online /Export-Driver /?", output, {}, &code))
            exportsDrivers_ = output.find("Destination") != std::string::npos ||
                              output.find("export-driver") != std::string::npos;
    }
    // An answer cut short by a stop says nothing about DISM: ask again next time.
    probed_ = code != kRunStopped;
    return works_;
}

bool TDismClass::Reprobe()
{
    probed_ = false;
    return Probe();
}
