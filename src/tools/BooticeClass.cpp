#include "tools/BooticeClass.h"

#include "base/PathText.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "platform/Event.h"
#include "platform/ThreadError.h"
#include "tools/ToolText.h"

TBooticeClass::TBooticeClass(TProcessRunner& runner, TAppConfig& config)
    : ExePath(config.BinDir + "BOOTICEx86.exe"), runner_(runner), config_(config)
{
}

bool TBooticeClass::Run(const std::string& commandLine, const char* errorPrefix)
{
    // Checked on every run: the tool runs with administrator rights.
    if (!config_.VerifyFile(ExePath)) {
        LastError = kFileVerifyError;
        return false;
    }
    // A start failure or a time-out leaves its reason here; a plain non-zero
    // exit code leaves nothing.
    SetThreadLastError(0);
    if (runner_.RunProgramOK(commandLine, kShowHidden, ExtractFileDir(ExePath), kWaitInfinite))
        return true;
    const std::uint32_t error = ThreadLastError();
    LastError = Prefixed(errorPrefix, error != 0 ? SystemErrorText(error) : std::string());
    return false;
}

bool TBooticeClass::SetFirstPartition(int n, int index)
{
    return Run(Format("\"%s\" /device=%d /partitions /firstpart=%d", ExePath.c_str(), n, index),
               kSetFirstPartitionError);
}

bool TBooticeClass::AssignLetter(int n, int index)
{
    return Run(Format("\"%s\" /device=%d:%d /partitions /assign_letter", ExePath.c_str(), n, index),
               kAssignLetterError);
}
