#pragma once

#include <cstdint>

// The settings one make attempt runs with, and the memory a job keeps between
// its attempts.
struct TMakeSettings {
    std::uint8_t UsbMode = 0; // TUsbMode
    std::uint8_t Scheme = 0;
    bool Efi = false;
    bool VerifyFailed = false;
    bool UserRetry = false;
    std::uint8_t RetryCount = 0;
    // How often the job has repeated an attempt with unchanged settings, and
    // with only the USB mode toggled.
    std::uint8_t SameRepeats = 0;
    std::uint8_t ModeRepeats = 0;
};
