#pragma once

#include <string>

class TAppConfig;
class TProcessRunner;

// The mount tool's texts in LastError besides its own last line.
inline constexpr const char* kNoFreeDriveLetter = "No free drive letter";
inline constexpr const char* kToolPrintedNothing = "The tool printed nothing";

// Mounts image files to a drive letter with the OSFMount tool (BinDir's
// OSFMount.com and its driver). On 64-bit Windows the tool and the 64-bit
// driver run as copies in TempDir, the driver under the 32-bit driver's name,
// which is the name the tool loads.
class TOSFMountClass {
public:
    // windows64: the program runs on 64-bit Windows.
    TOSFMountClass(TProcessRunner& runner, TAppConfig& config, bool windows64);
    // Release.
    ~TOSFMountClass();
    TOSFMountClass(const TOSFMountClass&) = delete;
    TOSFMountClass& operator=(const TOSFMountClass&) = delete;

    // Mounts the image read-only at the first free letter from C: to Z:; Drive
    // is then "X:".
    bool Mount(const std::string& imagePath);
    // Nothing to do without a mounted drive; Drive is cleared on success.
    bool Unmount();
    // Unmounts and deletes the copies in TempDir.
    void Release();

    std::string ToolPath;   // BinDir + "OSFMount.com"
    std::string DriverPath; // BinDir + "OSFMount64.sys" or "OSFMount.sys"
    std::string LastError;
    std::string Drive;
    std::string ToolInUse; // the tool that runs: ToolPath, or its copy in TempDir

private:
    // The component check, and on 64-bit Windows the copies made or mended.
    bool Prepare();
    bool CopyMatches(const std::string& original, const std::string& copy);
    // Runs the tool in its folder; success when a line says "Done.".
    bool RunTool(const std::string& commandLine);
    std::string FreeDrive();

    TProcessRunner& runner_;
    TAppConfig& config_;
    bool windows64_;
    std::string toolCopy_;
    std::string driverCopy_;
};
