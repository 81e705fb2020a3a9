#pragma once

#include "platform/Power.h"

// The system-required state of the calling thread (SetThreadExecutionState).
class TWinPower : public IPower {
public:
    bool KeepSystemAwake(bool value) override;
};

// Restarts Windows: the shutdown privilege of this process is enabled first,
// and without it nothing happens. Never called by a test.
bool RestartWindows();
