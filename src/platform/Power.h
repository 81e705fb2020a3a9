#pragma once

// Keeps the system from sleeping while work that must not be cut runs; the
// display may still turn off. The request belongs to the thread that makes it
// (as the system's own does), so the same thread sets and clears it and lives
// at least as long as the request.
class IPower {
public:
    virtual ~IPower() = default;
    // false when the system refused the change.
    virtual bool KeepSystemAwake(bool value) = 0;
};
