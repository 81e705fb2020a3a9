#pragma once

#include <cstdint>
#include <memory>

// A manual- or auto-reset event. Every pause inside a task is a wait on its
// stop event, so a stop request ends the pause at once.
constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

class TEvent {
public:
    enum class TReset { Manual, Auto };

    explicit TEvent(TReset reset = TReset::Manual, bool initiallySet = false);
    ~TEvent();
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was (or became) set within timeoutMs; an auto-reset
    // event is reset by the wait that sees it.
    bool Wait(uint32_t timeoutMs);

    // The Windows event handle, for waits together with other handles;
    // nullptr on other platforms.
    void* NativeHandle() const;

    class TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};
