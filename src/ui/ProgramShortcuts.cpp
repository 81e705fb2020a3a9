/*
 * Creates the programs-folder and desktop shortcuts to target, each working in target's folder
 * with a trailing delimiter.
 */
#include "ui/ProgramShortcuts.h"

#include "base/PathText.h"
#include "core/AppConfig.h"
#include "platform/win32/Shortcuts.h"

void CreateProgramShortcuts(const TAppConfig& config, const std::string& target)
{
    const std::string folder = IncludeTrailingDelimiter(ExtractFileDir(target));
    for (const std::string& link : {config.ProgramsShortcut, config.DesktopShortcut})
        CreateShortcut(link, target, TAppConfig::kShortcutName, 0, target, "", folder);
}
