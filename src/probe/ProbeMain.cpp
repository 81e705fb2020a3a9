/*
 * Probe program entry: opens the named shared memory that a controller has already created and
 * wraps its first kSize bytes in a TProbeRecord. It reads the update server's base URL from the
 * settings beside the executable and passes both, with the parent's process id, to RunProbe.
 * TWinProbeServices supplies the process id, a sampled digest of the executable and an HTTP GET
 * over WinInet. A mapping this process had to create itself is never used, so a probe started
 * without a controller returns at once.
 */
#include "base/PathText.h"
#include "base/SampledDigest.h"
#include "core/ServiceSettings.h"
#include "net/CnHTTP.h"
#include "platform/win32/ModulePath.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinInetTransport.h"
#include "platform/win32/WinText.h"
#include "probe/Probe.h"
#include "probe/ProbeRecord.h"

#include <windows.h>
#include <tlhelp32.h>

namespace {

constexpr const wchar_t* kMappingName = L"{22F42723-F7BE-4D95-A752-3FDF3953CEF5}";
// The mapping is created 65535 bytes large, while only the record's kSize bytes are mapped into
// view.
constexpr DWORD kMappingSize = 65535;

// The parent's id from the system's process list; 0 when it cannot be told.
DWORD ParentProcessId()
{
    TWinHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid())
        return 0;
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    // When the walk ends without finding this process, parent stays 0.
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    return parent;
}

class TWinProbeServices : public IProbeServices {
public:
    std::uint32_t ProcessId() override { return GetCurrentProcessId(); }

    std::string OwnFingerprint() override { return SampledFileDigest(ExecutablePath()); }

    void Get(const std::string& url, int& status, std::string& body) override
    {
        TCnHTTP http(MakeWinInetTransport());
        // 10000 ms each for connect, send and receive.
        http.ConnectTimeout = http.SendTimeout = http.ReceiveTimeout = 10000;
        body = http.GetString(url);
        status = http.Failed ? 0 : static_cast<int>(http.Response.StatusCode);
    }
};

class TMapping {
public:
    TMapping()
    {
        handle_.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingSize, kMappingName));
        if (!handle_.Valid())
            return;
        // Read right after the create call, while it still holds that call's result:
        // ERROR_ALREADY_EXISTS means the name was opened, not made.
        existed_ = GetLastError() == ERROR_ALREADY_EXISTS;
        view_ = MapViewOfFile(handle_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, TProbeRecord::kSize);
    }
    ~TMapping()
    {
        if (view_)
            UnmapViewOfFile(view_);
    }
    TMapping(const TMapping&) = delete;
    TMapping& operator=(const TMapping&) = delete;

    // Mapped, and made by a controller rather than by this process.
    bool Usable() const { return view_ && existed_; }
    unsigned char* Bytes() const { return static_cast<unsigned char*>(view_); }

private:
    TWinHandle handle_;
    void* view_ = nullptr;
    bool existed_ = false;
};

} // namespace

// VeltraProbe has no window and reads no command line; whatever happens, it
// ends with exit code 0 and leaves its answer only in the shared record.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    TMapping mapping;
    if (!mapping.Usable())
        return 0;
    TProbeRecord record(mapping.Bytes());
    const TServiceSettings settings = ReadServiceSettings(ExtractFilePath(ExecutablePath()) + "Data\\Config");
    TWinProbeServices services;
    RunProbe(record, ParentProcessId(), settings.UpdateBaseUrl(), services);
    return 0;
}
