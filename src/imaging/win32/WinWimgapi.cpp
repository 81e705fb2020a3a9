/*
 * Keeps one process-wide binding to wimgapi.dll and presents it as IWimgapi. LoadWimgapi loads the
 * library under a mutex and resolves every name in kEntryNames into a map, storing null for
 * exports the library lacks. WimgapiEntry reads that map. TWinWimgapi fetches the entry it needs
 * on each call, casts it to the matching signature, widens string arguments and records a
 * per-thread error code through Keep or Missing. UnloadWimgapi empties the map before freeing the
 * library, so later lookups return null rather than a stale address.
 */
#include "imaging/win32/WinWimgapi.h"

#include "platform/win32/DynamicLibrary.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <map>
#include <mutex>

namespace {

// Only these names are resolved; WimgapiEntry returns null for any other name, even when the
// library exports it.
constexpr const char* kEntryNames[] = {
    "WIMCreateFile",
    "WIMCloseHandle",
    "WIMSetTemporaryPath",
    "WIMSetReferenceFile",
    "WIMSplitFile",
    "WIMExportImage",
    "WIMDeleteImage",
    "WIMGetImageCount",
    "WIMGetAttributes",
    "WIMSetBootImage",
    "WIMCaptureImage",
    "WIMLoadImage",
    "WIMApplyImage",
    "WIMGetImageInformation",
    "WIMSetImageInformation",
    "WIMGetMessageCallbackCount",
    "WIMRegisterMessageCallback",
    "WIMUnregisterMessageCallback",
    "WIMMessageCallback",
    "WIMCopyFile",
    "WIMMountImage",
    "WIMMountImageHandle",
    "WIMRemountImage",
    "WIMCommitImageHandle",
    "WIMUnmountImage",
    "WIMUnmountImageHandle",
    "WIMGetMountedImages",
    "WIMGetMountedImageInfo",
    "WIMGetMountedImageInfoFromHandle",
    "WIMGetMountedImageHandle",
    "WIMDeleteImageMounts",
    "WIMRegisterLogFile",
    "WIMUnregisterLogFile",
    "WIMExtractImagePath",
    "WIMInitFileIOCallbacks",
    "WIMSetFileIOCallbackTemporaryPath",
};

using CreateFileFn = HANDLE(WINAPI*)(PCWSTR, DWORD, DWORD, DWORD, DWORD, PDWORD);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
using SetTemporaryPathFn = BOOL(WINAPI*)(HANDLE, PCWSTR);
using GetImageCountFn = DWORD(WINAPI*)(HANDLE);
using GetImageInformationFn = BOOL(WINAPI*)(HANDLE, PVOID*, PDWORD);
using RegisterMessageCallbackFn = DWORD(WINAPI*)(HANDLE, TWimMessageCallback, PVOID);
using UnregisterMessageCallbackFn = BOOL(WINAPI*)(HANDLE, TWimMessageCallback);
using MountImageFn = BOOL(WINAPI*)(PCWSTR, PCWSTR, DWORD, PCWSTR);
using UnmountImageFn = BOOL(WINAPI*)(PCWSTR, PCWSTR, DWORD, BOOL);

// Mutex guards both Library and Entries; every function below locks it before touching either.
struct TBinding {
    std::mutex Mutex;
    TDynamicLibrary Library;
    std::map<std::string, void*> Entries;
};

TBinding& Binding()
{
    // Freed at program end by UnloadWimgapi, never by a destructor racing other threads.
    static TBinding* binding = new TBinding;
    return *binding;
}

template <typename F> F Entry(const char* name)
{
    // A null address stays null after the cast, which is what each method tests before calling.
    return reinterpret_cast<F>(WimgapiEntry(name));
}

class TWinWimgapi : public IWimgapi {
public:
    TWimHandle Create(const std::string& path, std::uint32_t access, std::uint32_t disposition,
                      std::uint32_t flags, std::uint32_t compression, std::uint32_t* creationResult) override
    {
        const auto call = Entry<CreateFileFn>("WIMCreateFile");
        if (!call) {
            Missing();
            return nullptr;
        }
        DWORD created = 0;
        HANDLE handle = call(Widen(path).c_str(), access, disposition, flags, compression, &created);
        // Keep() without an argument records 0; the result of this call is seen through the
        // returned handle and creationResult.
        Keep();
        if (creationResult)
            *creationResult = created;
        return handle;
    }
    bool Close(TWimHandle handle) override
    {
        const auto call = Entry<CloseHandleFn>("WIMCloseHandle");
        return call ? Keep(call(handle)) : Missing();
    }
    bool SetTemporaryPath(TWimHandle handle, const std::string& path) override
    {
        const auto call = Entry<SetTemporaryPathFn>("WIMSetTemporaryPath");
        return call ? Keep(call(handle, Widen(path).c_str())) : Missing();
    }
    std::uint32_t GetImageCount(TWimHandle handle) override
    {
        // A missing entry also returns 0, so callers tell it from an empty file only by LastError.
        const auto call = Entry<GetImageCountFn>("WIMGetImageCount");
        if (!call) {
            Missing();
            return 0;
        }
        const DWORD count = call(handle);
        Keep();
        return count;
    }
    bool GetImageInformation(TWimHandle handle, std::u16string& xml) override
    {
        const auto call = Entry<GetImageInformationFn>("WIMGetImageInformation");
        if (!call)
            return Missing();
        PVOID buffer = nullptr;
        DWORD size = 0;
        if (!Keep(call(handle, &buffer, &size)))
            return false;
        // size is in bytes and becomes a count of char16_t: 200 bytes gives 100 characters. The
        // library-allocated buffer is copied first and then released with LocalFree.
        xml.assign(static_cast<const char16_t*>(buffer), size / sizeof(char16_t));
        LocalFree(buffer);
        return true;
    }
    std::uint32_t RegisterMessageCallback(TWimHandle handle, TWimMessageCallback callback,
                                          void* user) override
    {
        const auto call = Entry<RegisterMessageCallbackFn>("WIMRegisterMessageCallback");
        if (!call) {
            Missing();
            // kWimInvalidCallback stands for failure here, alongside ERROR_PROC_NOT_FOUND in
            // LastError.
            return kWimInvalidCallback;
        }
        const DWORD result = call(handle, callback, user);
        Keep();
        return result;
    }
    bool UnregisterMessageCallback(TWimHandle handle, TWimMessageCallback callback) override
    {
        const auto call = Entry<UnregisterMessageCallbackFn>("WIMUnregisterMessageCallback");
        return call ? Keep(call(handle, callback)) : Missing();
    }
    bool MountImage(const std::string& mountPath, const std::string& wimPath, std::uint32_t index,
                    const std::string& tempPath) override
    {
        const auto call = Entry<MountImageFn>("WIMMountImage");
        return call ? Keep(call(Widen(mountPath).c_str(), Widen(wimPath).c_str(), index,
                                Widen(tempPath).c_str()))
                    : Missing();
    }
    bool UnmountImage(const std::string& mountPath, const std::string& wimPath, std::uint32_t index,
                      bool commit) override
    {
        const auto call = Entry<UnmountImageFn>("WIMUnmountImage");
        return call ? Keep(call(Widen(mountPath).c_str(), Widen(wimPath).c_str(), index,
                                commit ? TRUE : FALSE))
                    : Missing();
    }
    std::uint32_t LastError() override { return lastError_; }

private:
    // The thread's error right after the call, before anything else can change it.
    bool Keep(BOOL result = TRUE)
    {
        // GetLastError is read only on failure and right after the call; success stores 0 so an
        // older error is not reported.
        lastError_ = result ? 0 : GetLastError();
        return result != FALSE;
    }
    bool Missing()
    {
        lastError_ = ERROR_PROC_NOT_FOUND;
        return false;
    }

    // thread_local and static: each thread sees the code of its own last call, shared by every
    // instance.
    static thread_local std::uint32_t lastError_;
};

thread_local std::uint32_t TWinWimgapi::lastError_ = 0;

} // namespace

bool LoadWimgapi(const std::string& libraryPath)
{
    TBinding& binding = Binding();
    std::lock_guard lock(binding.Mutex);
    // A library that is already loaded is neither reloaded nor re-resolved, so repeated calls are
    // cheap and keep the first path.
    if (binding.Library.Loaded())
        return true;
    // A failed load leaves Entries as it was, empty unless an earlier load filled it.
    if (!binding.Library.Load(libraryPath))
        return false;
    for (const char* name : kEntryNames)
        binding.Entries[name] = binding.Library.Symbol(name);
    return true;
}

bool WimgapiLoaded()
{
    TBinding& binding = Binding();
    std::lock_guard lock(binding.Mutex);
    return binding.Library.Loaded();
}

void UnloadWimgapi()
{
    TBinding& binding = Binding();
    std::lock_guard lock(binding.Mutex);
    binding.Entries.clear();
    binding.Library.Free();
}

// Returns null both before LoadWimgapi and after UnloadWimgapi, because the map is empty then.
void* WimgapiEntry(const char* name)
{
    TBinding& binding = Binding();
    std::lock_guard lock(binding.Mutex);
    const auto at = binding.Entries.find(name);
    return at == binding.Entries.end() ? nullptr : at->second;
}

IWimgapi& Wimgapi()
{
    // One adapter for the whole process; its state is only the thread_local error code.
    static TWinWimgapi api;
    return api;
}
