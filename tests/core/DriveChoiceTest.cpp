/*
 * Checks BestDataDrive. It picks the fixed, writable, ready drive that reports the most free
 * space, keeps the earlier drive on a tie, and falls back to C: only when nothing else qualifies.
 */
#include "core/DriveChoice.h"

#include "support/FakeSystem.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kGiB = 1ull << 30;

TEST(DriveChoice, BestDataDriveAvoidsTheWindowsDrive)
{
    TFakeDrives drives;
    drives.Add("C:\\", {.Available = 500 * kGiB});
    drives.Add("D:\\", {.Available = 20 * kGiB});
    drives.Add("E:\\", {.Available = 20 * kGiB}); // equal: the earlier drive stays
    drives.Add("F:\\", {.Fixed = false, .Available = 900 * kGiB});
    drives.Add("G:\\", {.Writable = false, .Available = 900 * kGiB});
    drives.Add("H:\\", {.Ready = false, .Available = 900 * kGiB});
    drives.Add("I:\\", {.AnswersFreeSpace = false, .Available = 900 * kGiB});
    EXPECT_EQ(BestDataDrive(drives), "D:\\");

    // One more GiB on E: is enough to overtake D:.
    drives.Drives["E:\\"].Available = 21 * kGiB;
    EXPECT_EQ(BestDataDrive(drives), "E:\\");
}

TEST(DriveChoice, WindowsDriveOnlyWhenNothingElseQualifies)
{
    TFakeDrives drives;
    drives.Add("C:\\", {.Available = 5 * kGiB});
    drives.Add("D:\\", {.Fixed = false, .Available = 50 * kGiB});
    EXPECT_EQ(BestDataDrive(drives), "C:\\");

    drives.Drives["C:\\"].Writable = false;
    // An unwritable C: with no alternative gives an empty result.
    EXPECT_EQ(BestDataDrive(drives), "");
}

} // namespace
