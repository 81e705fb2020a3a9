#pragma once

#include <string>

class TAppConfig;
class TProcessRunner;

// BOOTICE: chooses which partition entry comes first and gives a partition a
// drive letter. Takes the physical disk number and the 0-based partition
// index; success is exit code 0.
class TBooticeClass {
public:
    TBooticeClass(TProcessRunner& runner, TAppConfig& config);

    bool SetFirstPartition(int n, int index);
    bool AssignLetter(int n, int index);

    std::string ExePath;
    std::string LastError;

private:
    bool Run(const std::string& commandLine, const char* errorPrefix);

    TProcessRunner& runner_;
    TAppConfig& config_;
};
