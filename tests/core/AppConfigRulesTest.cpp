/*
 * Checks three rules from AppConfigRules with table-driven cases: the channel read from an
 * executable's file name, the choice of WinPEVer from a stored value, a maximum and the UEFI flag,
 * and recognising the uninstall switch. SCOPED_TRACE names each row, so a failure shows its case.
 */
#include "core/AppConfigRules.h"

#include <gtest/gtest.h>

namespace {

TEST(AppConfigRules, ChannelFromTheExecutableName)
{
    // A channel is the run of letters and digits after the first lower-case _m in the file name,
    // not its folders; Veltra_m12-3.exe gives 12.
    struct {
        const char* name;
        const char* channel;
    } cases[] = {
        {"Veltra_m42ab.exe", "42ab"},
        {"C:\\Tools\\Veltra_m42ab.exe", "42ab"},
        {"Veltra_M7.exe", ""},          // upper-case M is no channel mark
        {"Veltra_m.exe", ""},           // nothing after the mark
        {"Veltra_mX9_m55.exe", "X9"},   // the first mark counts
        {"Veltra_m12-3.exe", "12"},     // the run ends at any other character
        {"Veltra.exe", ""},
        {"D:\\a_m1\\Veltra.exe", ""},   // folders are not the name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChannelFromExeName(c.name), c.channel);
    }
}

TEST(AppConfigRules, PEVersionChoice)
{
    // At 1024 the maximum is 1 without UEFI and 3 with it; at 1025 it is 3 either way.
    EXPECT_EQ(MaxPEVersionFor(1024, false), 1);
    EXPECT_EQ(MaxPEVersionFor(1024, true), 3);
    EXPECT_EQ(MaxPEVersionFor(1025, false), 3);

    struct {
        const char* label;
        std::int64_t stored;
        std::uint8_t max;
        bool uefi;
        std::uint8_t expected;
    } cases[] = {
        {"kept", 2, 3, false, 2},
        {"1 on BIOS kept", 1, 3, false, 1},
        {"1 on UEFI replaced", 1, 3, true, 3},
        {"0 replaced", 0, 3, false, 3},
        {"5 replaced", 5, 3, false, 3},
        {"above the maximum replaced", 3, 1, false, 1},
        {"negative replaced", -1, 3, true, 3},
    };
    // A stored value from 1 to max is kept, except 1 on UEFI; anything else becomes max, so stored
    // 3 with max 1 gives 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WinPEVerFor(c.stored, c.max, c.uefi), c.expected);
    }
}

TEST(AppConfigRules, UninstallSwitch)
{
    // Matches only a sole parameter uninst prefixed by / or - in any case.
    EXPECT_TRUE(IsUninstallSwitch({"/uninst"}));
    EXPECT_TRUE(IsUninstallSwitch({"-UNINST"}));
    EXPECT_FALSE(IsUninstallSwitch({"uninst"}));
    EXPECT_FALSE(IsUninstallSwitch({"/uninst", "x"}));
    EXPECT_FALSE(IsUninstallSwitch({}));
    EXPECT_FALSE(IsUninstallSwitch({"/uninstall"}));
}

} // namespace
