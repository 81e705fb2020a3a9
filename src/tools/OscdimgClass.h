#pragma once

#include <string>

class ISystemInfo;
class TAppConfig;
class TProcessRunner;

// The file name of oscdimg for this Windows: the 64-bit build on 64-bit
// Windows, else the 32-bit one.
std::string OscdimgExeName(bool windows64);

// Whether text may go between the quotes of a tool's argument: no double
// quote, no control character, no trailing backslash (it would escape the
// closing quote).
bool QuotableArgument(const std::string& text);

// oscdimg: turns a staged folder into a bootable ISO image. The tool and its
// boot files are component files in Data\Bin\Oscdimg, verified before every
// run; the tool says "Done." when it has written the image.
class TOscdimgClass {
public:
    TOscdimgClass(TProcessRunner& runner, TAppConfig& config, ISystemInfo& system);

    // folder: the staged tree (a trailing backslash is dropped); isoFile: the
    // image to write; label: the volume label, may be empty. MakeUdfIso boots
    // through etfsboot.com (NT6-based images), MakeGrldrIso through grldr.
    bool MakeUdfIso(const std::string& folder, const std::string& isoFile, const std::string& label);
    bool MakeGrldrIso(const std::string& folder, const std::string& isoFile, const std::string& label);

    std::string ExePath;
    std::string EtfsBoot;
    std::string Grldr;
    std::string EfiSys;
    std::string LastError;

private:
    bool Available();
    // Refuses arguments that cannot be quoted, runs the tool and judges its output.
    bool Make(const char* format, const std::string& bootFile, const std::string& folder,
              const std::string& isoFile, const std::string& label);

    TProcessRunner& runner_;
    TAppConfig& config_;
};
