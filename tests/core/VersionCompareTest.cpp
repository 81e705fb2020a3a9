/*
 * Tests comparing two version strings part by part, with dots or blanks separating parts and only
 * as many parts compared as both have.
 */
#include "core/VersionCompare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VersionCompare, ComparesCommonPartsOnly)
{
    const struct {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"5.0.2007.25", "5.0.2007.3", 1},
        {"5.0.2007.3", "5.0.2007.25", 2},
        {"5.0", "5.0.1", 0},
        {"1.2.3", "1.2.3", 0},
        {"2 1", "2.0", 1},
        {"1.x", "1.0", 0}, // not a number: 0
        {"10", "9", 1},
        {"", "1.0", 255},
        {"1.0", "", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // 0 means equal or undecided, 1 that the first is higher, 2 that the second is, and 255
        // that one input is empty. Parts compare as numbers, so 25 beats 3.
        EXPECT_EQ(CompareVersions(c.a, c.b), c.result);
    }
}

} // namespace
