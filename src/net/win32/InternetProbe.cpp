/*
 * Checks whether a URL answers by making one WinInet request on a worker thread, and hands the
 * result back to the thread that created the probe. The worker posts a message to a hidden window,
 * and that window's procedure calls Finish, which joins the worker, clears busy_ and calls
 * onResult. The worker and the probe share a TState, so the destructor can cancel a blocking
 * request by closing its session and then join.
 */
#include "net/win32/InternetProbe.h"

#include "net/Connectivity.h"
#include "platform/win32/InternetHandle.h"
#include "platform/win32/MessageWindow.h"
#include "platform/win32/WinInetTransport.h"
#include "platform/win32/WinText.h"

#include <thread>

namespace {

constexpr UINT kResultMessage = WM_APP + 1;
constexpr wchar_t kClassName[] = L"VeltraInternetProbe";

} // namespace

// Shared by the owner and the probing thread, so the owner can cancel a request
// under way by closing its session.
class TInternetProbe::TState {
public:
    TCancellableInternetHandle Session; // held while the thread works
    std::thread Worker;
};

TInternetProbe::TInternetProbe(std::function<void(bool reachable)> onResult)
    : onResult_(std::move(onResult)), state_(std::make_shared<TState>())
{
    window_ = CreateMessageWindow(kClassName, WindowProc, this);
}

TInternetProbe::~TInternetProbe()
{
    // Cancel must come before the join. Otherwise the join could wait out a full connect, send or
    // receive timeout.
    state_->Session.Cancel(); // ends a blocking call at once
    if (state_->Worker.joinable())
        state_->Worker.join();
    if (window_)
        DestroyWindow(window_);
}

bool TInternetProbe::Start(const std::string& url)
{
    if (busy_ || !window_)
        return false;
    // A thread left from an earlier probe is joined before Worker is assigned again, because
    // assigning to a joinable std::thread calls std::terminate.
    if (state_->Worker.joinable())
        state_->Worker.join();
    busy_ = true;
    const std::wstring wideUrl = Widen(url);
    const std::wstring agent = Widen(SystemUserAgent());
    const DWORD timeout = TimeoutMs;
    const HWND window = window_;
    // The lambda keeps its own copy of the shared state and copies of the texts and the window
    // handle, so it reads nothing from the probe object itself.
    state_->Worker = std::thread([state = state_, wideUrl, agent, timeout, window] {
        bool reachable = false;
        HINTERNET session =
            WinInet::InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (session) {
            // When Adopt, or Close further down, returns false, the thread ends without posting,
            // so onResult is not called for that probe.
            if (!state->Session.Adopt(session))
                return;
            DWORD value = timeout;
            // The same value applies to all three phases. With the default TimeoutMs, each of
            // connect, send and receive may take up to 10000 ms.
            WinInet::InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT, &value, sizeof value);
            WinInet::InternetSetOptionW(session, INTERNET_OPTION_SEND_TIMEOUT, &value, sizeof value);
            WinInet::InternetSetOptionW(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &value, sizeof value);
            // A redirect counts as an answer of its own, so it is not followed.
            TInternetHandle request(WinInet::InternetOpenUrlW(
                session, wideUrl.c_str(), nullptr, 0,
                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT, 0));
            if (request) {
                DWORD status = 0, size = sizeof status;
                // HTTP_QUERY_FLAG_NUMBER returns the status as a DWORD. If the query fails,
                // reachable stays false.
                if (WinInet::HttpQueryInfoW(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                            &status, &size, nullptr))
                    reachable = IsReachableStatus(status);
            }
            // The request handle is closed before its parent session.
            request.Reset();
            if (!state->Session.Close())
                return;
        }
        // Also posted with 0 when InternetOpenW failed, so a probe that was started still gets its
        // result.
        PostMessageW(window, kResultMessage, reachable ? 1 : 0, 0);
    });
    return true;
}

void TInternetProbe::Finish(bool reachable)
{
    // The worker's last step is the post, so this join returns promptly.
    if (state_->Worker.joinable())
        state_->Worker.join();
    busy_ = false;
    if (onResult_)
        onResult_(reachable);
}

LRESULT CALLBACK TInternetProbe::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kResultMessage) {
        if (auto* probe = MessageWindowOwner<TInternetProbe>(window))
            probe->Finish(wParam != 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
