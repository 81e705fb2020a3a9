#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Asks in the background whether a URL answers, one request at a time. The
// result comes back through a hidden window of the thread that created the
// probe, so onResult always runs on that thread (which must pump messages).
class TInternetProbe {
public:
    // in: onResult(reachable), called once per started probe.
    explicit TInternetProbe(std::function<void(bool reachable)> onResult);
    // Cancels a probe under way; its result is not delivered.
    ~TInternetProbe();
    TInternetProbe(const TInternetProbe&) = delete;
    TInternetProbe& operator=(const TInternetProbe&) = delete;

    // Starts a probe of url; does nothing (false) while one is running.
    bool Start(const std::string& url);
    bool Busy() const { return busy_; }

    uint32_t TimeoutMs = 10000; // connect, send and receive

    class TState;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Finish(bool reachable);

    std::function<void(bool)> onResult_;
    HWND window_ = nullptr;
    bool busy_ = false;
    std::shared_ptr<TState> state_;
};
