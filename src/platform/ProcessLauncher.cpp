/*
 * Builds the path of cmd.exe inside the given system folder.
 */
#include "platform/ProcessLauncher.h"

#include "base/PathText.h"

std::string CommandInterpreterPath(std::string_view systemDir)
{
    return IncludeTrailingDelimiter(systemDir) + "cmd.exe";
}
