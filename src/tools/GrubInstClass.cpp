/*
 * Helpers and a class for the grubinst loader MBR and for the menu at the end of a loader file.
 * Installing and restoring the MBR run the verified tool and count silence as success, while
 * detection reads the disk start directly and looks for the MBR's texts. Menu edits read the file
 * and split off the menu after the last "timeout 0". They change its lines, then write back the
 * untouched head plus the rejoined lines. Passwords are stored as MD5 crypts computed here under a
 * salt from the random generator.
 */
#include "tools/GrubInstClass.h"

#include "base/Format.h"
#include "base/Md5.h"
#include "base/PathText.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "disk/DiskManager.h"
#include "platform/AppEnvironment.h"
#include "platform/DiskIo.h"
#include "platform/FileSystem.h"
#include "platform/Random.h"
#include "tools/ToolText.h"

#include <algorithm>

namespace {

constexpr std::string_view kMenuMarker = "timeout 0";
constexpr const char* kCryptAlphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Turns the upper-case hex digest into its 16 raw bytes, two hex digits per byte, because the
// crypt rounds work on bytes, not text.
std::string Md5Raw(std::string_view data)
{
    TMd5 md5;
    md5.Update(data.data(), data.size());
    const std::string hex = md5.HexUpper();
    std::string raw;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        raw += static_cast<char>(HexDigitValue(hex[i]) * 16 + HexDigitValue(hex[i + 1]));
    return raw;
}

// count characters of the crypt alphabet, six bits of value at a time.
void AppendCrypt64(std::string& out, std::uint32_t value, int count)
{
    // Low six bits come first. Value 0x41 with count 2 gives alphabet index 1 twice, "//".
    for (; count > 0; --count, value >>= 6)
        out += kCryptAlphabet[value & 0x3F];
}

bool IsTitleLine(const std::string& line)
{
    // Letter case and leading blanks are ignored, and a blank must follow the word. "Title Win"
    // counts, a bare "title" does not.
    return AsciiLowerCase(TrimView(line)).starts_with("title ");
}

// A salt of eight characters of the crypt alphabet; empty when the generator fails.
std::string FreshSalt()
{
    unsigned char bytes[8];
    if (!RandomBytes(bytes, sizeof bytes))
        return {};
    std::string salt;
    for (const unsigned char b : bytes)
        salt += kCryptAlphabet[b & 0x3F];
    return salt;
}

} // namespace

bool HeadHasGrubMbr(const std::vector<std::uint8_t>& head, std::string_view bootFile)
{
    // A head shorter than kGrubMbrBytes is searched as it is.
    const std::string text(head.begin(), head.begin() + std::min<std::size_t>(head.size(), kGrubMbrBytes));
    return ContainsText(text, "Missing MBR-helper.") && ContainsText(text, "No " + std::string(bootFile));
}

std::string Md5Crypt(std::string_view password, std::string_view salt)
{
    static constexpr std::string_view magic = "$1$";
    // The salt ends at its first '$' and at eight characters: "ab$cd" gives "ab", and "0123456789"
    // gives "01234567".
    salt = salt.substr(0, std::min(salt.find('$'), std::size_t{8}));

    const std::string alternate = Md5Raw(std::string(password) + std::string(salt) + std::string(password));
    std::string context = std::string(password) + std::string(magic) + std::string(salt);
    // The alternate digest is added in 16-byte pieces to cover the password length. A 20-character
    // password takes 16 bytes and then 4.
    for (std::size_t left = password.size(); left > 0; left -= std::min<std::size_t>(left, 16))
        context.append(alternate, 0, std::min<std::size_t>(left, 16));
    // Each bit of the length, lowest first, adds a zero byte when set and the first password
    // character when clear. Length 5 adds zero, first character, zero, and an empty password skips
    // the loop.
    for (std::size_t bits = password.size(); bits != 0; bits >>= 1)
        context += (bits & 1) ? '\0' : password[0];
    std::string digest = Md5Raw(context);

    // The thousand rounds are the scheme's deliberate slowness.
    for (int round = 0; round < 1000; ++round) {
        std::string next = (round & 1) ? std::string(password) : digest;
        if (round % 3)
            next += salt;
        if (round % 7)
            next += password;
        next += (round & 1) ? digest : std::string(password);
        digest = Md5Raw(next);
    }

    const auto b = [&digest](int i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(digest[i]));
    };
    std::string out = std::string(magic) + std::string(salt) + "$";
    // The 16 digest bytes are regrouped in threes into 22 characters, the last group carrying only
    // byte 11.
    AppendCrypt64(out, (b(0) << 16) | (b(6) << 8) | b(12), 4);
    AppendCrypt64(out, (b(1) << 16) | (b(7) << 8) | b(13), 4);
    AppendCrypt64(out, (b(2) << 16) | (b(8) << 8) | b(14), 4);
    AppendCrypt64(out, (b(3) << 16) | (b(9) << 8) | b(15), 4);
    AppendCrypt64(out, (b(4) << 16) | (b(10) << 8) | b(5), 4);
    AppendCrypt64(out, b(11), 2);
    return out;
}

bool SplitLoaderMenu(const std::string& text, std::size_t& start, std::vector<std::string>& lines)
{
    lines.clear();
    // The last marker is taken, so any earlier "timeout 0" in the file stays in the head.
    start = text.rfind(kMenuMarker);
    if (start == std::string::npos)
        return false;
    std::string_view menu(text);
    menu.remove_prefix(start);
    while (!menu.empty()) {
        const std::size_t end = menu.find('\n');
        lines.emplace_back(menu.substr(0, end));
        // A final LF leaves no empty last line: "a\nb\n" gives a and b, and JoinMenuLines restores
        // the same text. Without that final LF, one is added on rejoin.
        menu.remove_prefix(end == std::string_view::npos ? menu.size() : end + 1);
    }
    return true;
}

std::string JoinMenuLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + '\n';
    return text;
}

void DeleteMenuBlock(std::vector<std::string>& lines, std::uint8_t n)
{
    unsigned title = 0;
    // Take n 2 over the lines timeout 0, title A, x, title B, y, title C. Title B and y are
    // erased, and the loop stops at title C. Erasing keeps p in place, so each line is looked at
    // once.
    for (std::size_t p = 0; p < lines.size();) {
        if (IsTitleLine(lines[p]))
            ++title;
        if (title > n)
            break;
        if (title == n)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(p));
        else
            ++p;
    }
}

void InsertPasswordLines(std::vector<std::string>& lines, const std::string& lineText, std::uint8_t n)
{
    // The plain line goes second, after the marker line, or first in an empty list. n 0 never
    // matches a title, since the count is at least 1 when compared.
    lines.insert(lines.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(lines.size())),
                 lineText);
    unsigned title = 0;
    for (std::size_t p = 0; p < lines.size(); ++p) {
        if (IsTitleLine(lines[p]) && ++title == n) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(p + 1), "\t" + lineText);
            return;
        }
    }
}

TGrubInstClass::TGrubInstClass(TProcessRunner& runner, TAppConfig& config, TDiskManager* disks,
                               IDiskIo* diskIo)
    : runner_(runner), config_(config), disks_(disks), diskIo_(diskIo)
{
    ToolPath = config.BinDir + "grubinst.exe";
}

bool TGrubInstClass::VerifyTool()
{
    if (config_.VerifyFile(ToolPath))
        return true;
    LastError = kFileVerifyError;
    return false;
}

bool TGrubInstClass::Run(const std::string& commandLine)
{
    if (!VerifyTool())
        return false;
    std::string output;
    const bool ran = runner_.RunCapture(commandLine, output, "");
    // The tool is silent when it succeeded; whatever it prints is its complaint,
    // whatever its exit code says.
    if (ran && output.empty())
        return true;
    LastError = output;
    return false;
}

bool TGrubInstClass::InstallMbr(int disk, const std::string& bootFile, const std::string& saveFile,
                                const std::string& hotKey, std::uint8_t timeOut)
{
    const std::string keyPart =
        hotKey.empty() ? std::string()
                       : ::Format(" --hot-key=%s --key-name=\"<%s>\"", hotKey.c_str(), hotKey.c_str());
    // A named save file that does not exist is left off the command line.
    const std::string savePart = !saveFile.empty() && config_.Environment().Files().FileExists(saveFile)
                                     ? ::Format(" --save=\"%s\"", saveFile.c_str())
                                     : std::string();
    // The disk number goes to the tool unchanged as (hdN). Hot key F9 adds --hot-key=F9
    // --key-name="<F9>".
    return Run(
        ::Format("\"%s\" --mbr-disable-floppy --boot-prevmbr-first --time-out=%d%s --boot-file=%s%s (hd%d) "
                 "--skip-mbr-test",
                 ToolPath.c_str(), static_cast<int>(timeOut), keyPart.c_str(),
                 ExtractFileName(bootFile).c_str(), savePart.c_str(), disk));
}

bool TGrubInstClass::RestoreMbr(int disk, const std::string& saveFile)
{
    if (!saveFile.empty() && config_.Environment().Files().FileExists(saveFile))
        return Run(::Format("\"%s\" --restore=\"%s\" (hd%d)", ToolPath.c_str(), saveFile.c_str(), disk));
    // Without an existing save file, the call falls back to the tool's --restore-prevmbr.
    return Run(::Format("\"%s\" --restore-prevmbr (hd%d)", ToolPath.c_str(), disk));
}

bool TGrubInstClass::IsMbrInstalled(int disk)
{
    std::vector<std::uint8_t> head;
    return diskIo_ && disk >= 0 &&
           diskIo_->ReadDiskStart(static_cast<std::uint32_t>(disk), kGrubMbrBytes, head) &&
           HeadHasGrubMbr(head, kLocalLoaderName);
}

bool TGrubInstClass::IsMbrInstalled()
{
    return IsMbrInstalled(disks_ ? static_cast<int>(disks_->SystemPartitionDisk()) : 0);
}

bool TGrubInstClass::DeleteMenuEntry(const std::string& file, std::uint8_t n)
{
    IAppEnvironment& env = config_.Environment();
    std::string text;
    std::size_t start = 0;
    std::vector<std::string> lines;
    if (!env.ReadFile(file, text) || !SplitLoaderMenu(text, start, lines))
        return false;
    DeleteMenuBlock(lines, n);
    // Everything before the menu is written back as it was read.
    return env.WriteFile(file, text.substr(0, start) + JoinMenuLines(lines));
}

bool TGrubInstClass::SetMenuPassword(const std::string& file, std::uint8_t n, const std::string& password)
{
    if (password.empty())
        return false;
    IAppEnvironment& env = config_.Environment();
    std::string text;
    std::size_t start = 0;
    std::vector<std::string> lines;
    if (!env.ReadFile(file, text) || !SplitLoaderMenu(text, start, lines))
        return false;
    // Only the crypt reaches the disk: the loader file sits on a partition anyone
    // can read, and the crypt holds no blank the loader would take as a file name.
    const std::string salt = FreshSalt();
    // Without a salt nothing is written, and the file stays as it was.
    if (salt.empty())
        return false;
    InsertPasswordLines(lines, "password --md5 " + Md5Crypt(password, salt), n);
    return env.WriteFile(file, text.substr(0, start) + JoinMenuLines(lines));
}
