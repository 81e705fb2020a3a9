#pragma once

// WOW64 file-system redirection of the calling thread. A 32-bit process on
// 64-bit Windows must switch it off to start the real system programs
// (FORMAT, CHKDSK) rather than the 32-bit folder's.
class IFsRedirection {
public:
    virtual ~IFsRedirection() = default;
    // Switches redirection off; false when the system refused.
    virtual bool Disable() = 0;
    // Switches it back on after a successful Disable.
    virtual void Revert() = 0;
};
