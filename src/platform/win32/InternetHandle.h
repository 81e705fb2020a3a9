#pragma once

#include "platform/win32/WinInetApi.h"

#include <mutex>

// Owns one WinINet handle (session, connection or request).
class TInternetHandle {
public:
    TInternetHandle() = default;
    explicit TInternetHandle(HINTERNET handle) : handle_(handle) {}
    ~TInternetHandle() { Reset(); }
    TInternetHandle(const TInternetHandle&) = delete;
    TInternetHandle& operator=(const TInternetHandle&) = delete;

    void Reset(HINTERNET handle = nullptr)
    {
        if (handle_)
            WinInet::InternetCloseHandle(handle_);
        handle_ = handle;
    }
    HINTERNET Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Gives the handle up without closing it.
    HINTERNET Release()
    {
        HINTERNET handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    HINTERNET handle_ = nullptr;
};

// Owns one WinINet handle that a working thread uses while another may cancel
// it: closing a handle ends a blocking call on it at once. Once cancelled, no
// handle is taken any more.
class TCancellableInternetHandle {
public:
    TCancellableInternetHandle() = default;
    ~TCancellableInternetHandle() { Cancel(); }
    TCancellableInternetHandle(const TCancellableInternetHandle&) = delete;
    TCancellableInternetHandle& operator=(const TCancellableInternetHandle&) = delete;

    // The worker's side: takes handle; false (and handle closed) after a cancel.
    bool Adopt(HINTERNET handle)
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (cancelled_) {
            WinInet::InternetCloseHandle(handle);
            return false;
        }
        CloseHeld();
        handle_ = handle;
        return true;
    }
    // The worker's side, when done: closes the handle; false when it was cancelled.
    bool Close()
    {
        std::lock_guard<std::mutex> lock(lock_);
        CloseHeld();
        return !cancelled_;
    }
    // The owner's side: closes the handle and refuses any later one.
    void Cancel()
    {
        std::lock_guard<std::mutex> lock(lock_);
        cancelled_ = true;
        CloseHeld();
    }

private:
    void CloseHeld()
    {
        if (handle_)
            WinInet::InternetCloseHandle(handle_);
        handle_ = nullptr;
    }

    std::mutex lock_;
    HINTERNET handle_ = nullptr;
    bool cancelled_ = false;
};
