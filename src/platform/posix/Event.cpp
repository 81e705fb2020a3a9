/*
 * Emulates an event with a mutex, a flag and a condition variable. Set raises the flag and wakes
 * waiters. Wait blocks until the flag is up or the timeout passes. An auto-reset event lowers the
 * flag again for the one waiter that took it. There is no native object, so NativeHandle gives
 * nullptr.
 */
#include "platform/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class TEvent::TImpl {
public:
    TImpl(TReset reset, bool set) : auto_(reset == TReset::Auto), set_(set) {}

    void Set()
    {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        // The flag is already set under the lock; an auto-reset event wakes only one waiter
        // because the first to return clears the flag anyway.
        if (auto_)
            changed_.notify_one();
        else
            changed_.notify_all();
    }
    void Reset()
    {
        std::lock_guard lock(mutex_);
        set_ = false;
    }
    bool Wait(uint32_t timeoutMs)
    {
        std::unique_lock lock(mutex_);
        const auto isSet = [this] { return set_; };
        if (timeoutMs == kWaitInfinite)
            changed_.wait(lock, isSet);
        else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet))
            return false;
        // The waiter that returns consumes the signal, which is what makes the event auto-reset.
        if (auto_)
            set_ = false;
        return true;
    }

private:
    const bool auto_;
    bool set_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

TEvent::TEvent(TReset reset, bool initiallySet) : impl_(std::make_unique<TImpl>(reset, initiallySet)) {}
TEvent::~TEvent() = default;
void TEvent::Set() { impl_->Set(); }
void TEvent::Reset() { impl_->Reset(); }
bool TEvent::Wait(uint32_t timeoutMs) { return impl_->Wait(timeoutMs); }
void* TEvent::NativeHandle() const { return nullptr; }
