#pragma once

#include <string>

class TAppConfig;

// The programs-folder shortcut, then the desktop one, both pointing at target
// and working in its folder.
void CreateProgramShortcuts(const TAppConfig& config, const std::string& target);
