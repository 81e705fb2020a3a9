/*
 * Keeps a per-thread pointer to the innermost stop event. Each scope saves the pointer it replaces
 * and puts it back when destroyed, so nested scopes on one thread must end in reverse order.
 */
#include "core/StopScope.h"

#include "platform/Event.h"

#include <chrono>
#include <thread>

namespace {

thread_local TEvent* ambientStop = nullptr;

} // namespace

TStopScope::TStopScope(TEvent& stop) : outer_(ambientStop)
{
    ambientStop = &stop;
}

TStopScope::~TStopScope()
{
    ambientStop = outer_;
}

TEvent* AmbientStopEvent()
{
    return ambientStop;
}

bool StopRequested()
{
    return ambientStop && ambientStop->Wait(0);
}

bool PauseUnlessStopped(std::uint32_t ms)
{
    if (ambientStop)
        return ambientStop->Wait(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
}
