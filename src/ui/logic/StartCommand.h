#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Which run the command line asks for. Switches start with "/" or "-" and
// their names compare without regard to case.
enum class TStartKind {
    Install,   // "inst" [folder]: install into a Windows installation
    Report,    // "runonce" [milliseconds]: the deferred install report
    Uninstall, // "uninst" as the only parameter
    HandOver,  // one parameter naming a file: started by the copy that handed over
    Normal,
};

struct TStartCommand {
    TStartKind Kind = TStartKind::Normal;
    std::string InstallFolder; // Install: the second of exactly two parameters, else empty
    std::uint32_t WaitMs = 0;  // Report: 10,000 unless a number was given
    std::string PreviousCopy;  // HandOver: the file that started this copy
};

// fileExists: whether a parameter names an existing file.
TStartCommand ParseStartCommand(const std::vector<std::string>& parameters,
                                const std::function<bool(const std::string&)>& fileExists);
