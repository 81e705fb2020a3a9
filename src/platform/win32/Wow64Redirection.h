#pragma once

#include "platform/FsRedirection.h"

// WOW64 file-system redirection off for the calling thread while the owner
// lives, with its own saved state. The switch is looked up at run time: it is
// absent on 32-bit systems and before XP SP2, and then nothing happens.
class TWow64RedirectionOff {
public:
    TWow64RedirectionOff();
    ~TWow64RedirectionOff();
    TWow64RedirectionOff(const TWow64RedirectionOff&) = delete;
    TWow64RedirectionOff& operator=(const TWow64RedirectionOff&) = delete;

    // Whether the system switched redirection off (it goes back on with the owner).
    bool Off() const { return off_; }

private:
    void* old_ = nullptr;
    bool off_ = false;
};

// The redirection seam over that owner. Each thread keeps its own, so tasks
// on different threads can switch redirection off at the same time.
class TWinFsRedirection : public IFsRedirection {
public:
    bool Disable() override;
    void Revert() override;
};
