/*
 * Plans the retry ladder of a failed stick make. Each new attempt copies the failed settings and
 * raises the retry count. It then changes the USB mode, the layout scheme or EFI by the first row
 * that matches, and the job ends when no row matches. MakingMethod maps a scheme and EFI to the
 * report's method number.
 */
#include "usbmaker/MakeRetry.h"

#include "core/Constants.h"

std::optional<TMakeSettings> NextMakeAttempt(const TMakeSettings& failed, bool timedOut,
                                             std::uint8_t preferredScheme, bool vista)
{
    // With kMaxMakeAttempts at 6, a failure with RetryCount 5 ends the job, since 5 + 1 >= 6.
    if (failed.RetryCount + 1 >= kMaxMakeAttempts)
        return std::nullopt;
    // p is the preferred scheme and q the other one, so the same rows serve either default.
    const std::uint8_t p = preferredScheme == 1 ? 1 : 0;
    const std::uint8_t q = p == 1 ? 0 : 1;
    TMakeSettings next = failed;
    next.RetryCount = static_cast<std::uint8_t>(failed.RetryCount + 1);
    next.VerifyFailed = false;
    next.UserRetry = false;
    const auto set = [&next](std::uint8_t mode, std::uint8_t scheme, bool efi) {
        next.UsbMode = mode;
        next.Scheme = scheme;
        next.Efi = efi;
        return next;
    };
    const bool hdd = failed.UsbMode == umHdd;
    // A time-out has its own ladder. On Windows 6 or later, HDD mode with p goes next to HDD with
    // q, and from there to ZIP with p.
    if (timedOut) {
        if (vista && hdd && failed.Scheme == p)
            return set(umHdd, q, true);
        if (vista && hdd && failed.Scheme == q)
            return set(umZip, p, true);
        if (vista && !hdd && failed.Scheme == p)
            return set(umZip, q, true);
        if (!vista && hdd && failed.Scheme == p)
            return set(umZip, p, true);
        // No time-out row matched: the flags carry over and the attempt falls back to HDD mode,
        // scheme p, without EFI.
        next.VerifyFailed = failed.VerifyFailed;
        next.UserRetry = failed.UserRetry;
        return set(umHdd, p, false);
    }
    // A bounded repeat row that has run out lets the rows below decide.
    if (failed.UserRetry && failed.SameRepeats < kMaxMakeRepeats) {
        next.VerifyFailed = failed.VerifyFailed;
        next.UserRetry = true;
        ++next.SameRepeats;
        return next;
    }
    // A verify failure toggles between HDD and ZIP mode and keeps the scheme and EFI.
    if (failed.VerifyFailed && failed.ModeRepeats < kMaxMakeRepeats) {
        next.VerifyFailed = true;
        next.UserRetry = failed.UserRetry;
        ++next.ModeRepeats;
        return set(hdd ? umZip : umHdd, failed.Scheme, failed.Efi);
    }
    // On Windows 6 or later the chain runs p with EFI, q with EFI, p without, q without, and then
    // ends. Earlier Windows only drops EFI from p.
    if (vista && failed.Scheme == p && failed.Efi)
        return set(failed.UsbMode, q, true);
    if (vista && failed.Scheme == q && failed.Efi)
        return set(failed.UsbMode, p, false);
    if (vista && failed.Scheme == p && !failed.Efi)
        return set(failed.UsbMode, q, false);
    if (!vista && failed.Scheme == p && failed.Efi)
        return set(failed.UsbMode, p, false);
    return std::nullopt;
}

int MakingMethod(std::uint8_t scheme, bool efi)
{
    // Scheme 0 gives 1 with EFI and 3 without; scheme 1 gives 2 and 4; any other scheme reports 1.
    if (scheme == 0)
        return efi ? 1 : 3;
    if (scheme == 1)
        return efi ? 2 : 4;
    return 1;
}
