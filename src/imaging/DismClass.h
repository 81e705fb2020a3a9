#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class IFsRedirection;
class ISystemInfo;
class TAppConfig;
class TProcessRunner;

// The arguments of the driver export into folder: quoted, since the data
// folder may hold blanks, and without a trailing backslash, which would
// escape the closing quote.
std::string DriverExportArguments(const std::string& folder);

// Text when no DISM can run.
inline constexpr const char* kDismMissing = "DISM not found";

// Finds a usable DISM (the system's, or the shipped one when it is newer),
// probes what it can do and runs it with its output captured while it runs.
class TDismClass {
public:
    // redirection: WOW64 file-system redirection of the calling thread (may be null).
    TDismClass(TProcessRunner& runner, TAppConfig& config, ISystemInfo& system, IFsRedirection* redirection);

    // Chooses the executable; true when the chosen file exists.
    bool Choose();
    // Whether DISM works; cached until Reprobe. One probe at a time: the
    // start-up load and a page's preparation may ask together.
    bool Probe();
    bool Reprobe();
    bool Probed() const { return probed_; }
    bool Works() const { return works_; }
    bool CanExportDrivers() const { return exportsDrivers_; }

    // Takes each chunk of output, trimmed, as it arrives.
    using TChunkHandler = std::function<void(const std::string& text)>;
    // Runs "<dism> /English <arguments>". out output: everything DISM printed;
    // out exitCode: its exit code once it ended (0: it did what it was asked).
    // True when it ran to its end; false when no DISM is usable, it did not
    // start, or the abort byte (or the task's stop) ended it.
    bool Run(const std::string& arguments, std::string& output, const TChunkHandler& onChunk = {},
             std::uint32_t* exitCode = nullptr);

    std::string ExePath; // the DISM in use
    std::string SystemPath;
    std::string ShippedPath;
    std::atomic<std::uint8_t>* AbortFlag = nullptr; // the running task's, set by the caller
    std::string LastError;

private:
    bool Shipped() const;

    TProcessRunner& runner_;
    TAppConfig& config_;
    ISystemInfo& system_;
    IFsRedirection* redirection_;
    bool chosen_ = false;
    bool usable_ = false;
    std::mutex probeLock_;
    std::atomic<bool> probed_{false};
    std::atomic<bool> works_{false};
    std::atomic<bool> exportsDrivers_{false};
};
