#pragma once

#include <string>

// Shell links (.lnk files), through the shell's own link object.

// The link's target; when that does not exist, with every " (x86)\" made "\"
// (a 32-bit view of a 64-bit path). "" on failure.
std::string ShortcutTarget(const std::string& linkFile);
bool CreateShortcut(const std::string& linkFile, const std::string& target, const std::string& description,
                    int iconIndex, const std::string& iconFile, const std::string& arguments,
                    const std::string& workDir);
// ... where the " (x86)" rule is applied, apart from the shell.
std::string WithoutX86Folder(const std::string& path);
