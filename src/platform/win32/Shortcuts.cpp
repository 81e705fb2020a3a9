/*
 * Reads and writes shell link files through the shell's link object, each call setting up COM for
 * itself through a scoped guard. Reading loads the link and asks for its target path; when that
 * path does not exist on this system, the path is returned with every " (x86)\" folder suffix
 * removed by WithoutX86Folder. Writing fills in the target, description, working folder, arguments
 * and an optional icon, then saves through the link's file interface.
 */
#include "platform/win32/Shortcuts.h"

#include "base/Text.h"
#include "platform/win32/ComPtr.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <objidl.h>
#include <shlobj.h>

namespace {

// COM for the calling thread, for as long as the owner lives.
class TComScope {
public:
    // CoInitialize also reports success (S_FALSE) when the thread already has COM, and that call
    // must be balanced too; a failure, such as a different threading mode, leaves the thread's COM
    // alone.
    TComScope() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~TComScope()
    {
        if (initialised_)
            CoUninitialize();
    }
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;

private:
    bool initialised_;
};

} // namespace

std::string WithoutX86Folder(const std::string& path)
{
    static const std::string x86 = " (x86)\\";
    std::string out;
    size_t at = 0;
    // Copies character by character and replaces each " (x86)\" matched by SameText with one
    // backslash, so "C:\Program Files (x86)\App\a.exe" becomes "C:\Program Files\App\a.exe"; a "
    // (x86)" with no backslash after it stays.
    while (at < path.size()) {
        if (at + x86.size() <= path.size() && SameText(std::string_view(path).substr(at, x86.size()), x86)) {
            out += '\\';
            at += x86.size();
        } else {
            out += path[at++];
        }
    }
    return out;
}

std::string ShortcutTarget(const std::string& linkFile)
{
    TComScope com;
    TComPtr<IShellLinkW> link;
    TComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Out()))) ||
        FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out()))) ||
        FAILED(file->Load(Widen(linkFile).c_str(), STGM_READ)))
        return {};
    // The extra zeroed element beyond the MAX_PATH given to GetPath keeps the text terminated; an
    // empty path counts as failure.
    wchar_t path[MAX_PATH + 1] = {};
    if (FAILED(link->GetPath(path, MAX_PATH, nullptr, 0)) || path[0] == 0)
        return {};
    const std::string target = Narrow(path);
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return target;
    return WithoutX86Folder(target);
}

bool CreateShortcut(const std::string& linkFile, const std::string& target, const std::string& description,
                    int iconIndex, const std::string& iconFile, const std::string& arguments,
                    const std::string& workDir)
{
    TComScope com;
    TComPtr<IShellLinkW> link;
    TComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Out()))))
        return false;
    link->SetPath(Widen(target).c_str());
    link->SetDescription(Widen(description).c_str());
    link->SetWorkingDirectory(Widen(workDir).c_str());
    link->SetArguments(Widen(arguments).c_str());
    if (!iconFile.empty() && iconIndex >= 0)
        link->SetIconLocation(Widen(iconFile).c_str(), iconIndex);
    return SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out()))) &&
           SUCCEEDED(file->Save(Widen(linkFile).c_str(), TRUE));
}
