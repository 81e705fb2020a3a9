/*
 * Checks NextMakeAttempt and MakingMethod. NextMakeAttempt takes a failed attempt's settings,
 * whether that attempt timed out, the preferred scheme and the Vista flag, and returns the next
 * settings, or nothing to end the job. MakingMethod maps a scheme and EFI flag to a method number.
 * Make builds the failed settings and Show turns an optional result into a short text, so one
 * table row is checked with a single comparison. The first test walks the decision table one step
 * at a time. The others feed each result back in, to check the repeat limits and the cap on
 * attempts.
 */
#include "usbmaker/MakeRetry.h"

#include "core/Constants.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Sets only mode, scheme and the three flags; RetryCount and the repeat counters keep whatever
// TMakeSettings default-initialises them to.
TMakeSettings Make(std::uint8_t mode, std::uint8_t scheme, bool efi, bool verify = false, bool user = false)
{
    TMakeSettings s;
    s.UsbMode = mode;
    s.Scheme = scheme;
    s.Efi = efi;
    s.VerifyFailed = verify;
    s.UserRetry = user;
    return s;
}

// Gives "end" for no further attempt. Otherwise it joins the mode, "s" plus the scheme number, efi
// or noefi, then " verify" and " user" when those flags are set. Any mode other than umHdd prints
// as ZIP, so "HDD s1 efi" means HDD, scheme 1, EFI and no flags.
std::string Show(const std::optional<TMakeSettings>& s)
{
    if (!s)
        return "end";
    return std::string(s->UsbMode == umHdd ? "HDD" : "ZIP") + " s" + std::to_string(s->Scheme) +
           (s->Efi ? " efi" : " noefi") + (s->VerifyFailed ? " verify" : "") + (s->UserRetry ? " user" : "");
}

// One table row: the failed attempt and its time-out flag, the preferred scheme, the Vista flag,
// and the Show text expected for the next attempt.
struct TRetryCase {
    const char* Name;
    TMakeSettings Failed;
    bool TimedOut;
    std::uint8_t Preferred;
    bool Vista;
    const char* Next;
};

} // namespace

TEST(MakeRetry, FollowsTheTableRowByRow)
{
    // In the row names, P marks the failed attempt using the preferred scheme and Q the other
    // scheme; "P=1" and "Q=0" give the preferred value when it is not 0.
    const TRetryCase cases[] = {
        // Time-outs, preferred scheme 0 and, mirrored, 1.
        {"timeout vista hdd P", Make(umHdd, 0, true), true, 0, true, "HDD s1 efi"},
        {"timeout vista hdd Q", Make(umHdd, 1, false), true, 0, true, "ZIP s0 efi"},
        {"timeout vista zip P", Make(umZip, 0, false), true, 0, true, "ZIP s1 efi"},
        {"timeout vista zip Q", Make(umZip, 1, true, true, true), true, 0, true, "HDD s0 noefi verify user"},
        {"timeout vista hdd P=1", Make(umHdd, 1, true), true, 1, true, "HDD s0 efi"},
        {"timeout vista hdd Q=0", Make(umHdd, 0, true), true, 1, true, "ZIP s1 efi"},
        {"timeout xp hdd P", Make(umHdd, 0, true, true), true, 0, false, "ZIP s0 efi"},
        {"timeout xp zip P", Make(umZip, 0, true, true), true, 0, false, "HDD s0 noefi verify"},
        {"timeout xp hdd Q", Make(umHdd, 1, true), true, 0, false, "HDD s0 noefi"},
        // The manifest's other values prefer scheme 0.
        {"timeout vista hdd P=7", Make(umHdd, 0, true), true, 7, true, "HDD s1 efi"},
        // Repeats keep the flags.
        {"user retry", Make(umZip, 1, false, true, true), false, 0, true, "ZIP s1 noefi verify user"},
        {"verify failed", Make(umHdd, 0, true, true), false, 0, true, "ZIP s0 efi verify"},
        {"verify failed zip", Make(umZip, 1, false, true), false, 0, false, "HDD s1 noefi verify"},
        // Plain failures.
        {"vista P efi", Make(umZip, 0, true), false, 0, true, "ZIP s1 efi"},
        {"vista Q efi", Make(umHdd, 1, true), false, 0, true, "HDD s0 noefi"},
        {"vista P noefi", Make(umHdd, 0, false), false, 0, true, "HDD s1 noefi"},
        {"vista Q noefi", Make(umHdd, 1, false), false, 0, true, "end"},
        {"vista P=1 efi", Make(umHdd, 1, true), false, 1, true, "HDD s0 efi"},
        {"xp P efi", Make(umHdd, 0, true), false, 0, false, "HDD s0 noefi"},
        {"xp P noefi", Make(umHdd, 0, false), false, 0, false, "end"},
        {"xp Q efi", Make(umHdd, 1, true), false, 0, false, "end"},
        {"other scheme", Make(umHdd, 2, true), false, 0, true, "end"},
    };
    for (const auto& c : cases) {
        const auto next = NextMakeAttempt(c.Failed, c.TimedOut, c.Preferred, c.Vista);
        EXPECT_EQ(Show(next), c.Next) << c.Name;
        if (next) {
            // Every row starts from a freshly built failure, so any attempt returned must count as
            // the first retry.
            EXPECT_EQ(next->RetryCount, 1) << c.Name;
        }
    }
}

TEST(MakeRetry, RepeatRowsRunAtMostTwiceThenTheRowsBelowDecide)
{
    // Starts with UserRetry set and feeds each returned attempt back in while it still carries
    // UserRetry; the assertion stops a loop that never leaves the repeat row.
    TMakeSettings s = Make(umHdd, 0, true, false, true);
    int repeats = 0;
    std::optional<TMakeSettings> next;
    while ((next = NextMakeAttempt(s, false, 0, true)) && next->UserRetry) {
        ASSERT_LE(++repeats, 10);
        s = *next;
    }
    // After two repeats the third call no longer repeats; the plain-failure row for HDD, scheme 0
    // with EFI moves on to scheme 1.
    EXPECT_EQ(repeats, 2);
    EXPECT_EQ(Show(next), "HDD s1 efi");

    // Each verify repeat flips the mode, HDD to ZIP and back. After two repeats the stick is on
    // HDD again, and the row for Vista, scheme 1 without EFI then ends the job.
    s = Make(umHdd, 1, false, true);
    repeats = 0;
    while ((next = NextMakeAttempt(s, false, 0, true)) && next->VerifyFailed) {
        ASSERT_LE(++repeats, 10);
        s = *next;
    }
    EXPECT_EQ(repeats, 2);
    EXPECT_EQ(s.UsbMode, umHdd); // toggled twice
    EXPECT_EQ(Show(next), "end");
}

TEST(MakeRetry, AJobEndsAfterSixAttemptsAndTheCountNeverWraps)
{
    // Time-outs alone would go on for ever.
    TMakeSettings s = Make(umZip, 1, false);
    // Counts the first attempt too; time-outs keep returning new settings, so only the attempt cap
    // can end this loop.
    int attempts = 1;
    while (auto next = NextMakeAttempt(s, true, 0, true)) {
        s = *next;
        ++attempts;
        ASSERT_LE(attempts, 10);
    }
    EXPECT_EQ(attempts, kMaxMakeAttempts);
    // The first attempt has RetryCount 0, so the last of kMaxMakeAttempts attempts carries one
    // less than the cap.
    EXPECT_EQ(s.RetryCount, kMaxMakeAttempts - 1);

    // A count far past the cap must end the job rather than wrap round and allow a fresh run of
    // attempts.
    s.RetryCount = 255;
    EXPECT_FALSE(NextMakeAttempt(s, true, 0, true));
}

TEST(MakeRetry, MakingMethodByScheme)
{
    // Scheme 0 gives 1 with EFI and 3 without, scheme 1 gives 2 and 4; a scheme outside these,
    // such as 5, gives 1 even without EFI.
    EXPECT_EQ(MakingMethod(0, true), 1);
    EXPECT_EQ(MakingMethod(0, false), 3);
    EXPECT_EQ(MakingMethod(1, true), 2);
    EXPECT_EQ(MakingMethod(1, false), 4);
    EXPECT_EQ(MakingMethod(5, false), 1);
}
