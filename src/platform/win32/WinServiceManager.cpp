/*
 * Reads and changes the start type of a named service through the service control manager. Open
 * connects to the manager with connect rights only, then opens the service with just the access
 * the caller asks for. TServiceHandle closes each handle with CloseServiceHandle. TOpenService
 * declares Manager before Service, so Service is destroyed and closed first.
 */
#include "platform/win32/WinServiceManager.h"

#include "platform/win32/WinText.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace {

struct TServiceCloser {
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using TServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, TServiceCloser>;

// The manager with the least access that opens a service; both handles are
// needed while the service one is used.
struct TOpenService {
    TServiceHandle Manager;
    TServiceHandle Service;
};

// If the manager cannot be opened, Service stays empty, which both callers treat as failure.
TOpenService Open(const std::string& service, DWORD access)
{
    TOpenService open;
    open.Manager.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (open.Manager)
        open.Service.reset(OpenServiceW(open.Manager.get(), Widen(service).c_str(), access));
    return open;
}

} // namespace

bool TWinServiceManager::StartType(const std::string& service, std::uint32_t& startType)
{
    const TOpenService open = Open(service, SERVICE_QUERY_CONFIG);
    if (!open.Service)
        return false;
    DWORD needed = 0;
    // Called without a buffer only to learn the size needed, so its failure here is expected. A
    // needed size of 0 means it failed for some other reason.
    QueryServiceConfigW(open.Service.get(), nullptr, 0, &needed);
    if (needed == 0)
        return false;
    std::vector<unsigned char> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(open.Service.get(), config, needed, &needed))
        return false;
    startType = config->dwStartType;
    return true;
}

bool TWinServiceManager::SetStartType(const std::string& service, std::uint32_t startType)
{
    const TOpenService open = Open(service, SERVICE_CHANGE_CONFIG);
    // SERVICE_NO_CHANGE keeps the service type and error control, and the null pointers keep every
    // other setting, so only the start type changes.
    return open.Service &&
           ChangeServiceConfigW(open.Service.get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != FALSE;
}
