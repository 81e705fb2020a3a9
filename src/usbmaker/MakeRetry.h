#pragma once

#include "engine/MakeSettings.h"

#include <cstdint>
#include <optional>

// A job ends after this many attempts in all, and repeats an attempt with
// unchanged settings, or with only the USB mode toggled, at most
// kMaxMakeRepeats times each: the carried-over flags and time-outs would
// otherwise retry a broken stick for ever.
constexpr std::uint8_t kMaxMakeAttempts = 6;
constexpr std::uint8_t kMaxMakeRepeats = 2;

// The next attempt after a failed one, or none when the job ends.
// preferredScheme: the manifest's default layout scheme (1, or 0 for any
// other value); vista: Windows 6 or later.
std::optional<TMakeSettings> NextMakeAttempt(const TMakeSettings& failed, bool timedOut,
                                             std::uint8_t preferredScheme, bool vista);

// The making method the usage report names: 1 to 4 by scheme and EFI.
int MakingMethod(std::uint8_t scheme, bool efi);
