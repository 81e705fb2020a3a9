#include "tools/QemuClass.h"

#include "base/Format.h"
#include "base/PathText.h"
#include "core/AppConfig.h"
#include "core/StopScope.h"
#include "platform/AppEnvironment.h"
#include "platform/ArchiveExtractor.h"
#include "platform/FileSystem.h"
#include "platform/ProgramStarter.h"
#include "tools/ToolText.h"

#include <utility>

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr int kDefaultMemoryMiB = 768;
// How often the emulator's window gets this program's title back.
constexpr std::uint32_t kTitlePassMs = 10;
constexpr const char* kWindowTitle = "%s - 模拟测试（按住 Ctrl + Alt 释放鼠标）";

// Indexed by TBootMode; the firmware files come with the emulator.
constexpr const char* kFirmwareOptions[] = {"-vga std", "-bios efi64.bin", "-bios efi32.bin"};

} // namespace

int QemuMemoryMiB(std::uint64_t availableBytes)
{
    if (availableBytes > kDefaultMemoryMiB * kMiB)
        return kDefaultMemoryMiB;
    return static_cast<int>(availableBytes * 8 / 10 / kMiB);
}

TQemuClass::TQemuClass(TAppConfig& config, IAppEnvironment& files, IArchiveExtractor* archive,
                       IProgramStarter& starter, std::function<std::uint64_t()> availableMemory)
    : ArchivePath(config.BinDir + "Qemu.7z"), ExePath(config.TempDir + "Qemu\\myqemu.exe"), config_(config),
      files_(files), archive_(archive), starter_(starter), availableMemory_(std::move(availableMemory)),
      extracted_(files)
{
}

TQemuClass::~TQemuClass()
{
    const std::string folder = ExtractFileDir(ExePath);
    if (!folder.empty() && files_.Files().DirectoryExists(folder))
        files_.DeleteTree(folder);
}

bool TQemuClass::Available()
{
    // The emulator runs with administrator rights from the user's temporary
    // folder: only what came out of the verified archive runs, unchanged.
    const std::string folder = ExtractFileDir(ExePath);
    if (extracted_.Intact(folder, ExePath))
        return true;
    // Changed, added or never extracted here: the folder goes, and with it
    // anything placed beside the emulator.
    if (files_.Files().DirectoryExists(folder))
        files_.DeleteTree(folder);
    extracted_.Clear();
    if (!config_.VerifyFile(ArchivePath)) {
        LastError = kFileVerifyError;
        return false;
    }
    std::string error;
    if (archive_ && files_.ForceFolder(folder))
        archive_->ExtractAll(ArchivePath, IncludeTrailingDelimiter(folder), config_.Services.ArchivePassword,
                             error);
    extracted_.Record(folder);
    if (extracted_.Intact(folder, ExePath))
        return true;
    LastError = kFileExtractError;
    return false;
}

std::string TQemuClass::CommandLine(int n, TBootMode firmware)
{
    const std::uint64_t available = availableMemory_ ? availableMemory_() : 0;
    const char* option = kFirmwareOptions[firmware <= bmUEFI32 ? firmware : bmBIOS];
    // -L: where the emulator finds its firmware files; no working folder is given.
    return ::Format("\"%s\" -L \"%s\" -m %d -localtime %s -snapshot -hda \\\\.\\PhysicalDrive%d -boot c",
                    ExePath.c_str(), ExtractFileDir(ExePath).c_str(), QemuMemoryMiB(available), option, n);
}

void TQemuClass::TestDisk(int n, TBootMode firmware)
{
    LastError.clear();
    if (!Available() || StopRequested())
        return;
    std::string error;
    const auto program = starter_.Start(CommandLine(n, firmware), "", error);
    if (!program) {
        // A failure must not read as a test that ended normally.
        LastError = error.empty() ? kProgramStartError : error;
        return;
    }
    const std::string title = ::Format(kWindowTitle, TAppConfig::kProductName);
    TEvent* stop = AmbientStopEvent();
    for (;;) {
        // The emulator names its window itself and may do so again at any
        // time: the title goes back on every pass.
        program->SetWindowTitle(title);
        switch (program->Wait(kTitlePassMs, stop)) {
        case TProgramWait::Ended:
            return;
        case TProgramWait::Stopped:
            program->Terminate();
            return;
        case TProgramWait::Running:
            break;
        }
    }
}
