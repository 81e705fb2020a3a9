#pragma once

#include <windows.h>

// Critical-error dialogs ("no disk in drive") off while the owner lives.
class TQuietErrors {
public:
    TQuietErrors() : old_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
    ~TQuietErrors() { SetErrorMode(old_); }
    TQuietErrors(const TQuietErrors&) = delete;
    TQuietErrors& operator=(const TQuietErrors&) = delete;

private:
    UINT old_;
};
