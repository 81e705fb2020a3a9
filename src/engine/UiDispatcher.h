#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Synchronous calls on the user-interface thread. Every handler slot of the
// worker runs through this, so windows are only ever touched by their thread.
class IUiDispatcher {
public:
    virtual ~IUiDispatcher() = default;
    // Runs call on the user-interface thread and returns after it ran; on that
    // thread itself it runs at once.
    virtual void Invoke(const std::function<void()>& call) = 0;
    // On the user-interface thread: runs the calls other threads wait for.
    // Every wait of that thread for another thread pumps this, or a thread
    // blocked in Invoke and the waiting UI thread would hold each other forever.
    virtual void ProcessPending() = 0;
    virtual bool IsUiThread() const = 0;
};

// The calls wait in a queue until the user-interface thread runs them. Wake,
// when given, is called after a call was queued (a window posts itself a
// message there so its loop calls ProcessPending).
class TQueuedUiDispatcher : public IUiDispatcher {
public:
    // The constructing thread is the user-interface thread.
    explicit TQueuedUiDispatcher(std::function<void()> wake = {});

    void Invoke(const std::function<void()>& call) override;
    void ProcessPending() override;
    bool IsUiThread() const override { return std::this_thread::get_id() == uiThread_; }
    // Waits up to timeoutMs for a queued call and runs what is queued; true
    // when something ran. For message-less user-interface threads (tests).
    bool WaitAndProcess(unsigned timeoutMs);

private:
    struct TCall {
        const std::function<void()>* Call;
        bool Done = false;
    };

    const std::thread::id uiThread_;
    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable done_;
    std::deque<TCall*> calls_;
};
