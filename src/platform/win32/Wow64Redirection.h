#pragma once

// Switch WOW64 file-system redirection off and back on for this thread, through
// functions looked up at run time (absent before XP SP2 and on 32-bit systems:
// then nothing happens). One saved state for the process: call in pairs, from
// one thread at a time.
bool DisableWow64Redirection();
bool RevertWow64Redirection();

// Redirection off for one scope, with its own saved state.
class TWow64RedirectionOff {
public:
    TWow64RedirectionOff();
    ~TWow64RedirectionOff();
    TWow64RedirectionOff(const TWow64RedirectionOff&) = delete;
    TWow64RedirectionOff& operator=(const TWow64RedirectionOff&) = delete;

private:
    void* old_ = nullptr;
    bool off_ = false;
};
