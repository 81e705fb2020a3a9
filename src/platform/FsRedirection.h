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

// Frees redirection for the lifetime of the guard when the process runs under
// WOW64; redirection may be null.
class TRedirectionOff {
public:
    TRedirectionOff(IFsRedirection* redirection, bool wow64)
        : redirection_(wow64 ? redirection : nullptr), off_(redirection_ && redirection_->Disable())
    {
    }
    ~TRedirectionOff()
    {
        if (off_)
            redirection_->Revert();
    }
    TRedirectionOff(const TRedirectionOff&) = delete;
    TRedirectionOff& operator=(const TRedirectionOff&) = delete;

private:
    IFsRedirection* redirection_;
    bool off_;
};
