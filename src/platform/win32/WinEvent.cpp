/*
 * Keeps a Windows event behind TEvent's hidden implementation, whose TWinHandle closes it, and
 * defines how TWinHandle tests and closes handles.
 */
#include "platform/Event.h"
#include "platform/win32/WinHandle.h"

#include <windows.h>

bool TWinHandle::Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

void TWinHandle::Close()
{
    if (Valid()) {
        // CloseHandle may change the last error, so it is saved and restored for callers that read
        // it afterwards.
        const DWORD error = GetLastError();
        CloseHandle(handle_);
        SetLastError(error);
    }
    // Set to null even when invalid, so a second Close does nothing.
    handle_ = nullptr;
}

class TEvent::TImpl {
public:
    TImpl(TReset reset, bool set) : handle_(CreateEventW(nullptr, reset == TReset::Manual, set, nullptr)) {}
    TWinHandle handle_;
};

TEvent::TEvent(TReset reset, bool initiallySet) : impl_(std::make_unique<TImpl>(reset, initiallySet)) {}
TEvent::~TEvent() = default;
void TEvent::Set() { SetEvent(impl_->handle_.Get()); }
void TEvent::Reset() { ResetEvent(impl_->handle_.Get()); }
// Only a signalled event gives true; a timeout or a failed wait gives false.
bool TEvent::Wait(uint32_t timeoutMs) { return WaitForSingleObject(impl_->handle_.Get(), timeoutMs) == WAIT_OBJECT_0; }
void* TEvent::NativeHandle() const { return impl_->handle_.Get(); }
