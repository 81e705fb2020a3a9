#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TEvent;

// How a wait on a started program ended.
enum class TProgramWait : std::uint8_t { Ended, Stopped, Running };

// A program started to run alongside its caller, which watches it: polls for
// its end, retitles its window, and ends it.
class IStartedProgram {
public:
    virtual ~IStartedProgram() = default;

    // Waits up to ms for the program to end, or until stop (may be nullptr)
    // is set.
    virtual TProgramWait Wait(std::uint32_t ms, TEvent* stop) = 0;
    // Sets the title of the program's first visible, enabled top-level
    // window; false when it has none (yet).
    virtual bool SetWindowTitle(const std::string& title) = 0;
    // Ends the program and every process it started, and waits briefly for
    // them to go.
    virtual void Terminate() = 0;
};

// Starts programs to be watched. A console program gets no console window.
class IProgramStarter {
public:
    virtual ~IProgramStarter() = default;

    // The command line goes to the system unchanged; workDir "": the caller's
    // current folder. nullptr when it cannot be started; out errorText: the
    // system's text for why.
    virtual std::unique_ptr<IStartedProgram> Start(const std::string& commandLine, const std::string& workDir,
                                                   std::string& errorText) = 0;
};
