#pragma once

#include <windows.h>

// Owns a search handle (INVALID_HANDLE_VALUE when none) and ends it with
// Close in its destructor without disturbing the thread's last error.
template <BOOL(WINAPI* Close)(HANDLE)> class TSearchHandle {
public:
    TSearchHandle() = default;
    explicit TSearchHandle(HANDLE search) : search_(search) {}
    ~TSearchHandle()
    {
        if (Valid()) {
            const DWORD error = GetLastError();
            Close(search_);
            SetLastError(error);
        }
    }
    TSearchHandle(const TSearchHandle&) = delete;
    TSearchHandle& operator=(const TSearchHandle&) = delete;

    HANDLE Get() const { return search_; }
    bool Valid() const { return search_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE search_ = INVALID_HANDLE_VALUE;
};

// A file search (FindFirstFileW).
using TFindHandle = TSearchHandle<FindClose>;
// A volume search (FindFirstVolumeW).
using TVolumeFindHandle = TSearchHandle<FindVolumeClose>;
