#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IDiskIo;
class TAppConfig;
class TDiskManager;
class TProcessRunner;

// The boot file the local-mode MBR loads; the MBR names it after "No ".
inline constexpr const char* kLocalLoaderName = "grvlt";
// How much of a disk's start holds the loader MBR and its texts (5 sectors).
inline constexpr std::uint32_t kGrubMbrBytes = 2560;

// The loader MBR's texts are in the first kGrubMbrBytes of head: "Missing
// MBR-helper." and "No " + bootFile, both with letter case ignored.
bool HeadHasGrubMbr(const std::vector<std::uint8_t>& head, std::string_view bootFile);

// MD5-based crypt ("$1$salt$hash") of password with up to 8 characters of salt.
std::string Md5Crypt(std::string_view password, std::string_view salt);

// The menu at the end of a loader file: from the last "timeout 0" to the end,
// one character per byte, lines split at LF (a CR stays in its line).
// Returns false when text holds no "timeout 0"; out start: where the menu
// begins, lines: its lines.
bool SplitLoaderMenu(const std::string& text, std::size_t& start, std::vector<std::string>& lines);
// The lines joined with an LF after each, the last included.
std::string JoinMenuLines(const std::vector<std::string>& lines);
// Removes title block n (counted from 1) with its lines; n = 0 is the header.
void DeleteMenuBlock(std::vector<std::string>& lines, std::uint8_t n);
// Adds lineText after the "timeout 0" line and "\t" + lineText after the
// n-th title line (when there is one).
void InsertPasswordLines(std::vector<std::string>& lines, const std::string& lineText, std::uint8_t n);

// grubinst: writes and removes the loader MBR of a disk, and edits the menu
// embedded at the end of a loader file. The tool is a component file in
// Data\Bin, verified before every run; it prints nothing when it succeeded.
class TGrubInstClass {
public:
    // disks and diskIo may be null: then no disk is found or read, and the
    // loader MBR counts as absent.
    TGrubInstClass(TProcessRunner& runner, TAppConfig& config, TDiskManager* disks, IDiskIo* diskIo);

    bool VerifyTool();
    // bootFile: its file name is what the MBR loads; saveFile: where the tool
    // keeps the old MBR, used only when that file exists; hotKey: "F7".."F12"
    // or empty (the loader then starts without a key).
    bool InstallMbr(int disk, const std::string& bootFile, const std::string& saveFile,
                    const std::string& hotKey, std::uint8_t timeOut);
    // Puts the MBR from before InstallMbr back (from saveFile when it exists).
    bool RestoreMbr(int disk, const std::string& saveFile);
    // Whether disk carries the loader MBR that starts the local-mode loader;
    // false when the disk cannot be read in full.
    bool IsMbrInstalled(int disk);
    // The same for the disk of the system boot partition (0 when none).
    bool IsMbrInstalled();

    // The menu operations leave the file unchanged when it cannot be read or
    // has no menu. n counts title blocks from 1.
    bool DeleteMenuEntry(const std::string& file, std::uint8_t n);
    // Protects the menu and entry n with "password --md5" and the password's
    // MD5 crypt under a fresh salt; an empty password changes nothing.
    bool SetMenuPassword(const std::string& file, std::uint8_t n, const std::string& password);

    std::string ToolPath;
    std::string LastError;

private:
    bool Run(const std::string& commandLine);

    TProcessRunner& runner_;
    TAppConfig& config_;
    TDiskManager* disks_;
    IDiskIo* diskIo_;
};
