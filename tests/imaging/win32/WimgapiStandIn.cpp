// A wimgapi.dll for the binding's tests: the nine entry points the program
// calls, over one pretend WIM of two images. A mount sends WIM_MSG_PROCESS for
// each path listed in wimgapi.txt beside the library and logs each answer to
// wimgapi.log there; a callback's abort ends the mount with ERROR_REQUEST_ABORTED.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Callback = DWORD(CALLBACK*)(DWORD, WPARAM, LPARAM, PVOID);
// One record per WIMRegisterMessageCallback call. Handle is whatever the caller passed, and
// WIMMountImage sends messages only to records whose Handle is null.
struct TRegistered {
    HANDLE Handle;
    Callback Function;
    PVOID User;
};
// Registrations in call order. The index WIMRegisterMessageCallback returns is the position here,
// and it moves down when an earlier record is unregistered.
std::vector<TRegistered> callbacks;
// Counts every WIMCreateFile call for as long as the library stays loaded and never goes down on
// close. The first handle is 0x101, the second 0x102, and no handle is ever null.
int handles = 0;

// Builds a path in the folder this library was loaded from. It asks for the module that contains
// this very function, then replaces everything after the last backslash with name.
std::wstring Beside(const wchar_t* name)
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Beside), &self);
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.rfind(L'\\') + 1) + name;
}

// Reads wimgapi.txt as UTF-8, one path per line, with trailing CR and LF stripped. A missing file
// gives no paths, so a mount sends no messages. A blank line gives an empty path, which is still
// sent.
std::vector<std::wstring> ScriptedPaths()
{
    std::vector<std::wstring> paths;
    FILE* file = _wfopen(Beside(L"wimgapi.txt").c_str(), L"rb");
    if (!file)
        return paths;
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // With -1 the count includes the terminator, so size is one more than the characters. The
        // resize below drops that trailing null.
        const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
        std::wstring wide(size, L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
        wide.resize(size - 1);
        paths.push_back(wide);
    }
    std::fclose(file);
    return paths;
}

void Log(const std::string& line)
{
    FILE* file = _wfopen(Beside(L"wimgapi.log").c_str(), L"ab");
    if (!file)
        return;
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
}

} // namespace

extern "C" {

__declspec(dllexport) HANDLE WINAPI WIMCreateFile(PCWSTR, DWORD, DWORD, DWORD, DWORD, PDWORD creation)
{
    // Reports a fixed creation result of 1 when the caller asks for one.
    if (creation)
        *creation = 1;
    ++handles;
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x100 + handles));
}

__declspec(dllexport) BOOL WINAPI WIMCloseHandle(HANDLE handle)
{
    // Only a null handle is refused. Any other value closes successfully, whether or not this
    // library handed it out.
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI WIMSetTemporaryPath(HANDLE, PCWSTR path)
{
    // Succeeds exactly when the given path exists as a file or a folder.
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

__declspec(dllexport) DWORD WINAPI WIMGetImageCount(HANDLE)
{
    return 2;
}

__declspec(dllexport) BOOL WINAPI WIMGetImageInformation(HANDLE, PVOID* buffer, PDWORD size)
{
    static const wchar_t xml[] = L"\uFEFF<WIM><IMAGE INDEX=\"1\"><NAME>one</NAME></IMAGE>"
                                 L"<IMAGE INDEX=\"2\"><NAME>two</NAME></IMAGE></WIM>";
    *buffer = LocalAlloc(LMEM_FIXED, sizeof xml);
    // The LocalAlloc buffer holds the terminator, but the reported size leaves the final null
    // wchar out. The caller sees the BOM and the XML, and must release the buffer with LocalFree.
    CopyMemory(*buffer, xml, sizeof xml);
    *size = sizeof xml - sizeof(wchar_t);
    return TRUE;
}

__declspec(dllexport) DWORD WINAPI WIMRegisterMessageCallback(HANDLE handle, FARPROC function, PVOID user)
{
    callbacks.push_back({handle, reinterpret_cast<Callback>(reinterpret_cast<void*>(function)), user});
    // Returns the record's position as the callback's index, starting at 0.
    return static_cast<DWORD>(callbacks.size() - 1);
}

__declspec(dllexport) BOOL WINAPI WIMUnregisterMessageCallback(HANDLE handle, FARPROC function)
{
    // Removes only the first record that matches both handle and function. A pair that was never
    // registered fails with ERROR_INVALID_PARAMETER.
    const Callback wanted = reinterpret_cast<Callback>(reinterpret_cast<void*>(function));
    for (auto at = callbacks.begin(); at != callbacks.end(); ++at)
        if (at->Handle == handle && at->Function == wanted) {
            callbacks.erase(at);
            return TRUE;
        }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

__declspec(dllexport) BOOL WINAPI WIMMountImage(PCWSTR, PCWSTR, DWORD index, PCWSTR)
{
    // The script is read again on every mount, so a test can change wimgapi.txt between mounts.
    for (const std::wstring& path : ScriptedPaths()) {
        // Loops over a copy, so a callback that registers or unregisters while handling the
        // message cannot invalidate this loop.
        for (const TRegistered& callback : std::vector<TRegistered>(callbacks)) {
            if (callback.Handle)
                continue;
            BOOL keep = 7; // neither answer
            // Each callback gets the path as WPARAM and a pointer to keep as LPARAM. Whatever it
            // writes to keep is logged beside its return value, for example "image 2 keep=0
            // answer=0".
            const DWORD answer = callback.Function(0x9479, reinterpret_cast<WPARAM>(path.c_str()),
                                                   reinterpret_cast<LPARAM>(&keep), callback.User);
            char line[64];
            std::snprintf(line, sizeof line, "image %lu keep=%d answer=%lx",
                          static_cast<unsigned long>(index), static_cast<int>(keep),
                          static_cast<unsigned long>(answer));
            Log(line);
            // The first abort answer ends the mount. Later callbacks and paths are never sent and
            // nothing more is logged.
            if (answer == 0xFFFFFFFF) {
                SetLastError(ERROR_REQUEST_ABORTED);
                return FALSE;
            }
        }
    }
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI WIMUnmountImage(PCWSTR, PCWSTR, DWORD, BOOL commit)
{
    Log(commit ? "unmount commit" : "unmount discard");
    return TRUE;
}

} // extern "C"
