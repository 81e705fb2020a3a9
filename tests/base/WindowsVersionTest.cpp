/*
 * Checks Windows version naming: full names from the version numbers and flags, short names cut
 * from a product string, and an at-least comparison.
 */
#include "base/WindowsVersion.h"

#include <gtest/gtest.h>

namespace {

// The fifth value in the braces picks the server name for the same numbers and the sixth adds R2;
// 4.0 and 11.0 fall outside the table and give "Unknown".
TEST(WindowsVersion, NamesByVersion)
{
    const struct {
        TWindowsVersion version;
        const char* name;
    } cases[] = {
        {{5, 0}, "Windows 2000"},
        {{5, 1, 3}, "Windows XP"},
        {{5, 2, 2, 3790, false}, "Windows XP"},
        {{5, 2, 2, 3790, true}, "Windows Server 2003"},
        {{5, 2, 2, 3790, true, true}, "Windows Server 2003 R2"},
        {{6, 0, 2, 6002, false}, "Windows Vista"},
        {{6, 0, 2, 6002, true}, "Windows Server 2008"},
        {{6, 1, 1, 7601, false}, "Windows 7"},
        {{6, 1, 1, 7601, true}, "Windows Server 2008 R2"},
        {{6, 2, 0, 9200, false}, "Windows 8"},
        {{6, 2, 0, 9200, true}, "Windows Server 2012"},
        {{6, 3, 0, 9600, false}, "Windows 8.1"},
        {{6, 3, 0, 9600, true}, "Windows Server 2012 R2"},
        {{10, 0, 0, 19045, false}, "Windows 10"},
        {{10, 0, 0, 14393, true}, "Windows Server 2016 Technical Preview"},
        {{4, 0}, "Unknown"},
        {{11, 0}, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowsName(c.version), c.name);
    }
}

// A leading "Windows" in any case, and a "Server" after it, are skipped and the next word taken;
// without the leading word the first word is taken, and "Windows" alone gives empty text.
TEST(WindowsVersion, ShortNames)
{
    const struct {
        const char* product;
        const char* shortName;
    } cases[] = {
        {"Windows 7 Ultimate", "7"},
        {"Windows XP Professional", "XP"},
        {"Windows Server 2008 R2 Enterprise", "2008"},
        {"windows 10 Pro", "10"},
        {"Microsoft Windows Server 2003", "Microsoft"},
        {"Windows", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        EXPECT_EQ(WindowsShortName(c.product), c.shortName);
    }
}

// Major and minor decide first, so 5.2 with no service pack passes 5.1 SP2; the service pack
// counts only when both are equal.
TEST(WindowsVersion, AtLeastComparesVersionThenServicePack)
{
    EXPECT_TRUE(WindowsAtLeast({5, 1, 2}, 5, 1, 2));
    EXPECT_FALSE(WindowsAtLeast({5, 1, 1}, 5, 1, 2));
    EXPECT_TRUE(WindowsAtLeast({5, 2, 0}, 5, 1, 2));
    EXPECT_TRUE(WindowsAtLeast({10, 0, 0}, 6, 3));
    EXPECT_FALSE(WindowsAtLeast({6, 0, 2}, 6, 1));
}

} // namespace
