#pragma once

#include <cstdint>
#include <string>

// The calling thread's last operating-system error, which some tools' callers
// read after a run (258 after a time-out). On Windows these are the system's
// own; elsewhere a per-thread value that the test fakes set.
std::uint32_t ThreadLastError();
void SetThreadLastError(std::uint32_t code);
// The system's text for an error code.
std::string SystemErrorText(std::uint32_t code);
