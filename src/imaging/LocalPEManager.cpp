#include "imaging/LocalPEManager.h"

#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/Ini.h"

#include <utility>

TLocalPEManagerClass::TLocalPEManagerClass(TAppConfig& config, std::function<bool()> winPE)
    : config_(config), winPE_(std::move(winPE))
{
}

std::string TLocalPEManagerClass::TaskFile() const
{
    return config_.BackupDir + "System\\Config.ini";
}

void TLocalPEManagerClass::WriteChanged(const char* key, const std::string& value)
{
    // The PE side and the data root finder read this file too: an unchanged
    // value leaves it (and its time stamp) alone.
    if (ReadSetting(TaskFile(), kVeltraSection, key, std::string()) != value)
        WriteSetting(TaskFile(), kVeltraSection, key, value);
}

bool TLocalPEManagerClass::IsInstalled()
{
    return ReadSetting(TaskFile(), kVeltraSection, "Install", false);
}

void TLocalPEManagerClass::SetInstalled(bool value)
{
    if (IsInstalled() != value)
        WriteSetting(TaskFile(), kVeltraSection, "Install", value);
}

std::string TLocalPEManagerClass::PreviousDefault()
{
    return ReadSetting(TaskFile(), kVeltraSection, "Default", std::string());
}

void TLocalPEManagerClass::SetPreviousDefault(const std::string& value)
{
    WriteChanged("Default", value);
}

int TLocalPEManagerClass::BranchIndex()
{
    return ReadSetting(TaskFile(), kVeltraSection, "Branch", 0);
}

bool TLocalPEManagerClass::ClearTask()
{
    return EraseSection(TaskFile(), kTaskSection);
}

int TLocalPEManagerClass::PendingTaskKind()
{
    return ReadSetting(TaskFile(), kTaskSection, "Task", 0);
}

bool TLocalPEManagerClass::IsTaskPending()
{
    if (winPE_ && winPE_())
        return SectionExists(TaskFile(), kTaskSection);
    return LocalBootState == lbsDefault && SectionExists(TaskFile(), kTaskSection);
}

bool TLocalPEManagerClass::IsTaskFile(const std::string& file)
{
    return LocalBootState == lbsDefault && KeyExists(TaskFile(), kTaskSection, "File") &&
           SameText(ReadSetting(TaskFile(), kTaskSection, "File", std::string()), file);
}

TLocalBootState TLocalPEManagerClass::GetLocalBootState(const std::function<TLocalBootState()>& compute)
{
    if (!StateCached && compute) {
        LocalBootState = compute();
        StateCached = true;
    }
    return LocalBootState;
}

void TLocalPEManagerClass::SetLocalBootState(TLocalBootState state)
{
    LocalBootState = state;
    StateCached = true;
}
