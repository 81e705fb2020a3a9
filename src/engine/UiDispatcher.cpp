/*
 * Runs functions on the user-interface thread for other threads. Invoke puts a pointer to an entry
 * on its own stack into the queue, wakes the UI side and blocks until ProcessPending has run the
 * call and set the entry's Done flag.
 */
#include "engine/UiDispatcher.h"

#include <chrono>

TQueuedUiDispatcher::TQueuedUiDispatcher(std::function<void()> wake)
    : uiThread_(std::this_thread::get_id()), wake_(std::move(wake))
{
}

void TQueuedUiDispatcher::Invoke(const std::function<void()>& call)
{
    if (IsUiThread()) {
        call();
        return;
    }
    // The entry lives on this stack frame. This holds because the method returns only after
    // ProcessPending has set Done under the mutex.
    TCall entry{&call};
    std::unique_lock lock(mutex_);
    calls_.push_back(&entry);
    queued_.notify_all();
    if (wake_) {
        // The lock is dropped around wake, so the callback never runs while it holds the queue's
        // mutex.
        lock.unlock();
        wake_();
        lock.lock();
    }
    done_.wait(lock, [&] { return entry.Done; });
}

void TQueuedUiDispatcher::ProcessPending()
{
    if (!IsUiThread())
        return;
    std::unique_lock lock(mutex_);
    while (!calls_.empty()) {
        TCall* entry = calls_.front();
        calls_.pop_front();
        // The mutex is released while the call runs, so the call may take it or queue further
        // work.
        lock.unlock();
        // A handler's exception must not leave its caller blocked for ever.
        try {
            (*entry->Call)();
        } catch (...) {
        }
        lock.lock();
        entry->Done = true;
        done_.notify_all();
    }
}

bool TQueuedUiDispatcher::WaitAndProcess(unsigned timeoutMs)
{
    {
        std::unique_lock lock(mutex_);
        if (!queued_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !calls_.empty(); }))
            return false;
    }
    ProcessPending();
    return true;
}
