/*
 * Builds bootable ISO images from a folder with the oscdimg tool, kept in the Oscdimg subfolder of
 * the binaries folder. The constructor picks the 64-bit or 32-bit executable and the boot file
 * paths. Make verifies the files, refuses arguments that cannot be quoted, runs the tool and looks
 * for its "Done." line.
 */
#include "tools/OscdimgClass.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "platform/SystemInfo.h"
#include "tools/ToolText.h"

#include <algorithm>

std::string OscdimgExeName(bool windows64)
{
    return windows64 ? "oscdimg_amd64.exe" : "oscdimg_x86.exe";
}

bool QuotableArgument(const std::string& text)
{
    // Quotes, control bytes below 0x20 and DEL are refused. A trailing backslash is refused too,
    // because on a Windows command line it would escape the closing quote. An empty string passes.
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '"' || byte < 0x20 || byte == 0x7F;
    });
    return plain && (text.empty() || text.back() != '\\');
}

TOscdimgClass::TOscdimgClass(TProcessRunner& runner, TAppConfig& config, ISystemInfo& system)
    : runner_(runner), config_(config)
{
    const std::string folder = config.BinDir + "Oscdimg\\";
    // A 64-bit build of this program only runs on 64-bit Windows.
    ExePath = folder + OscdimgExeName(sizeof(void*) == 8 || system.IsWow64());
    EtfsBoot = folder + "etfsboot.com";
    Grldr = folder + "grldr";
    EfiSys = folder + "efisys.bin";
}

bool TOscdimgClass::Available()
{
    if (config_.VerifyFile(ExePath) && config_.VerifyFile(EtfsBoot) && config_.VerifyFile(EfiSys))
        return true;
    LastError = kFileVerifyError;
    return false;
}

bool TOscdimgClass::Make(const char* format, const std::string& bootFile, const std::string& folder,
                         const std::string& isoFile, const std::string& label)
{
    if (!Available())
        return false;
    const std::string source = ExcludeTrailingDelimiter(folder);
    if (!QuotableArgument(source) || !QuotableArgument(isoFile) || !QuotableArgument(label)) {
        LastError = kQuotedArgumentError;
        return false;
    }
    std::string output;
    const bool ran = runner_.RunCapture(
        ::Format(format, ExePath.c_str(), bootFile.c_str(), label.c_str(), source.c_str(), isoFile.c_str()),
        output, "");
    const auto lines = SplitLines(Trim(output));
    // The tool reports its progress and warnings on other lines; only this
    // one says the image was written.
    const bool done = std::any_of(lines.begin(), lines.end(),
                                  [](const std::string& line) { return SameText(line, "Done."); });
    if (ran && done)
        return true;
    // Without the Done. line, the last trimmed output line becomes the error, and the error is
    // empty when the tool printed nothing.
    LastError = lines.empty() ? std::string() : lines.back();
    return false;
}

bool TOscdimgClass::MakeUdfIso(const std::string& folder, const std::string& isoFile,
                               const std::string& label)
{
    return Make("\"%s\" -m -o -h -u1 -udfver102 -b\"%s\" -l\"%s\" \"%s\" \"%s\"", EtfsBoot, folder, isoFile,
                label);
}

bool TOscdimgClass::MakeGrldrIso(const std::string& folder, const std::string& isoFile,
                                 const std::string& label)
{
    return Make("\"%s\" -m -o -h -n -b\"%s\" -l\"%s\" \"%s\" \"%s\"", Grldr, folder, isoFile, label);
}
