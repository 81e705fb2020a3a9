#pragma once

#include "platform/win32/WinInetApi.h"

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

private:
    HINTERNET handle_ = nullptr;
};
