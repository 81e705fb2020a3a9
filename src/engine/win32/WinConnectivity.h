#pragma once

#include "engine/EngineServices.h"
#include "net/win32/InternetProbe.h"

#include <atomic>

class IUiDispatcher;

// The worker's connectivity checker over the background internet probe. The
// probe lives on the user-interface thread (its answer arrives through a window
// of that thread), so it is started there; the verdict is handed on from there.
class TWinConnectivityChecker : public IConnectivityChecker {
public:
    // Create on the user-interface thread.
    explicit TWinConnectivityChecker(IUiDispatcher& ui);

    bool Idle() override { return !busy_; }
    void Start(const std::string& url, std::function<void(bool reachable)> done) override;

private:
    IUiDispatcher& ui_;
    std::atomic<bool> busy_{false};
    std::function<void(bool)> done_;
    TInternetProbe probe_;
};

// The system's connection state, and the network list manager from Windows Vista on.
class TWinNetworkStatus : public INetworkStatus {
public:
    bool SystemConnected() override;
    bool HasNetworkList() override;
    bool NetworkListState(bool& connected, bool& internet) override;
};
