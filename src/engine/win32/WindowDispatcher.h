#pragma once

#include "engine/UiDispatcher.h"

#include <windows.h>

// Calls from other threads run on the user-interface thread: each queued call
// posts a message to a hidden window of that thread, whose loop then runs it.
class TWindowUiDispatcher : public IUiDispatcher {
public:
    // Create on the user-interface thread.
    TWindowUiDispatcher();
    ~TWindowUiDispatcher() override;
    TWindowUiDispatcher(const TWindowUiDispatcher&) = delete;
    TWindowUiDispatcher& operator=(const TWindowUiDispatcher&) = delete;

    void Invoke(const std::function<void()>& call) override { queue_.Invoke(call); }
    void ProcessPending() override { queue_.ProcessPending(); }
    bool IsUiThread() const override { return queue_.IsUiThread(); }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    TQueuedUiDispatcher queue_;
};
