/*
 * Windows connectivity checks: a checker that runs one reachability probe at a time through the
 * user-interface dispatcher, and network-status queries through WinInet's connected state or the
 * COM Network List Manager.
 */
#include "engine/win32/WinConnectivity.h"

#include "engine/UiDispatcher.h"
#include "platform/win32/ComPtr.h"
#include "platform/win32/WinInetApi.h"
#include "platform/win32/WinSystemInfo.h"

#include <initguid.h>
#include <netlistmgr.h>
#include <objbase.h>

TWinConnectivityChecker::TWinConnectivityChecker(IUiDispatcher& ui)
    : ui_(ui), probe_([this](bool reachable) {
          // Busy clears before done_ runs, so done_ may start the next check.
          busy_ = false;
          if (done_)
              done_(reachable);
      })
{
}

void TWinConnectivityChecker::Start(const std::string& url, std::function<void(bool reachable)> done)
{
    // A Start while a probe is pending does nothing, and its done is never called.
    if (busy_.exchange(true))
        return;
    ui_.Invoke([&] {
        done_ = std::move(done);
        // A probe that fails to start frees the checker for a retry without calling done.
        if (!probe_.Start(url))
            busy_ = false;
    });
}

bool TWinNetworkStatus::SystemConnected()
{
    DWORD flags = 0;
    return WinInet::InternetGetConnectedState(&flags, 0) != FALSE;
}

namespace {

// COM for the calling thread, once; the worker thread asks from its loop.
bool ComReady()
{
    // The result is kept per thread, so each thread initialises COM once and a failure is not
    // retried.
    thread_local const bool ready = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    return ready;
}

} // namespace

bool TWinNetworkStatus::HasNetworkList()
{
    // The manager exists from Windows Vista on.
    static const bool present = CurrentWindowsVersion().Major >= 6;
    return present;
}

bool TWinNetworkStatus::NetworkListState(bool& connected, bool& internet)
{
    if (!ComReady())
        return false;
    TComPtr<INetworkListManager> manager;
    if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                                reinterpret_cast<void**>(manager.Out()))) ||
        !manager)
        return false;
    NLM_CONNECTIVITY state = NLM_CONNECTIVITY_DISCONNECTED;
    VARIANT_BOOL isConnected = VARIANT_FALSE;
    if (FAILED(manager->IsConnected(&isConnected)) || FAILED(manager->GetConnectivity(&state)))
        return false;
    connected = isConnected != VARIANT_FALSE;
    // Either the IPv4 or the IPv6 internet bit counts as internet.
    internet = (state & (NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET)) != 0;
    return true;
}
