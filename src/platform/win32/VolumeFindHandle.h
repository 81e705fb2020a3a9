#pragma once

#include <windows.h>

// Owns a volume search (FindFirstVolumeW) and ends it in its destructor
// without disturbing the thread's last error.
class TVolumeFindHandle {
public:
    TVolumeFindHandle() = default;
    explicit TVolumeFindHandle(HANDLE search) : search_(search) {}
    ~TVolumeFindHandle()
    {
        if (Valid()) {
            const DWORD error = GetLastError();
            FindVolumeClose(search_);
            SetLastError(error);
        }
    }
    TVolumeFindHandle(const TVolumeFindHandle&) = delete;
    TVolumeFindHandle& operator=(const TVolumeFindHandle&) = delete;

    HANDLE Get() const { return search_; }
    bool Valid() const { return search_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE search_ = INVALID_HANDLE_VALUE;
};
