#pragma once

#include <cstdint>

class TEvent;

// The stop event of the task running on this thread, for the waits deep inside
// it that no parameter reaches: every tool run and every pause between a
// tool's retries. A task sets it for its whole run; an inner scope replaces
// the outer one until it ends. The event must be manual-reset: the checks
// below must not consume it.
class TStopScope {
public:
    explicit TStopScope(TEvent& stop);
    ~TStopScope();
    TStopScope(const TStopScope&) = delete;
    TStopScope& operator=(const TStopScope&) = delete;

private:
    TEvent* outer_;
};

// The calling thread's stop event; nullptr outside every scope.
TEvent* AmbientStopEvent();
// The calling thread's task has been told to stop.
bool StopRequested();
// Pauses ms, or less when the task is told to stop; true when it was. Outside
// a scope a plain pause that returns false.
bool PauseUnlessStopped(std::uint32_t ms);
