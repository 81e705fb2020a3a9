#pragma once

#include <windows.h>

// Owns a file search (FindFirstFileW) and ends it in its destructor without
// disturbing the thread's last error.
class TFindHandle {
public:
    TFindHandle() = default;
    explicit TFindHandle(HANDLE search) : search_(search) {}
    ~TFindHandle()
    {
        if (Valid()) {
            const DWORD error = GetLastError();
            FindClose(search_);
            SetLastError(error);
        }
    }
    TFindHandle(const TFindHandle&) = delete;
    TFindHandle& operator=(const TFindHandle&) = delete;

    HANDLE Get() const { return search_; }
    bool Valid() const { return search_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE search_ = INVALID_HANDLE_VALUE;
};
