#pragma once

#include <cstdint>
#include <string>

// Shell hand-offs, shortcuts, windows and process rights. System programs are
// always started by their full path in the Windows folder.

bool OpenDocument(const std::string& path);
bool ExploreFolder(const std::string& folder);
bool SelectInExplorer(const std::string& fileName);

// The link's target; when that does not exist, with every " (x86)\" made "\"
// (a 32-bit view of a 64-bit path). "" on failure.
std::string ShortcutTarget(const std::string& linkFile);
bool CreateShortcut(const std::string& linkFile, const std::string& target, const std::string& description,
                    int iconIndex, const std::string& iconFile, const std::string& arguments,
                    const std::string& workDir);
// ... where the " (x86)" rule is applied, apart from the shell.
std::string WithoutX86Folder(const std::string& path);

// Starts fileName with parameters in its own folder and, when that worked,
// ends this program (at once from Vista on, through the message loop before).
void StartAndExit(const std::string& fileName, const std::string& parameters);

// window: an HWND.
bool BringToFront(void* window);
// The first visible, enabled top-level window of the process; nullptr for 0.
void* FindProcessWindow(uint32_t processId);

// Adjusts a privilege of this process; out error: the system's message on failure.
bool EnablePrivilege(const std::string& name, bool enable, std::string* error = nullptr);

// Switch WOW64 file-system redirection off and back on for this thread, through
// functions looked up at run time (absent before XP SP2 and on 32-bit systems:
// then nothing happens). One saved state for the process: call in pairs, from
// one thread at a time.
bool DisableWow64Redirection();
bool RevertWow64Redirection();

// Redirection off for one scope, with its own saved state.
class TWow64RedirectionOff {
public:
    TWow64RedirectionOff();
    ~TWow64RedirectionOff();
    TWow64RedirectionOff(const TWow64RedirectionOff&) = delete;
    TWow64RedirectionOff& operator=(const TWow64RedirectionOff&) = delete;

private:
    void* old_ = nullptr;
    bool off_ = false;
};
