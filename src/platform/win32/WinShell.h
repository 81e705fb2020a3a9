#pragma once

#include <string>

// Hand-offs to the shell. System programs are always started by their full
// path in the Windows folder.

bool OpenDocument(const std::string& path);
bool ExploreFolder(const std::string& folder);
bool SelectInExplorer(const std::string& fileName);

// Starts fileName with parameters in its own folder and, when that worked,
// ends this program (at once from Vista on, through the message loop before).
void StartAndExit(const std::string& fileName, const std::string& parameters);
