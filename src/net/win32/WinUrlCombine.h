#pragma once

#include <string>

// The system's URL combination in browser mode (InternetCombineUrl with
// ICU_BROWSER_MODE): what the updater resolves the manifest's addresses with
// on Windows. false when the system refuses the pair.
bool WinCombineUrl(const std::string& base, const std::string& reference, std::string& out);
