#include "base/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, CaseIsIgnoredForLatinLettersOnly)
{
    struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"Data\\Bin\\7za.dll", "DATA\\BIN\\7ZA.DLL", 0},
        {"a", "B", -1},
        {"b", "A", 1},
        {"ab", "a", 1},
        {"", "", 0},
        {"Ä", "ä", -1}, // not A–Z: the UTF-8 bytes compare (C3 84 < C3 A4)
        {"盘", "盘", 0},
        {"[", "A", -1}, // letters fold to lower case, so '[' (0x5B) sorts before 'a' (0x61)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const int order = CompareText(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        EXPECT_EQ(SameText(c.a, c.b), c.order == 0);
    }
    EXPECT_EQ(AsciiLowerCase("Veltra_M7.EXE"), "veltra_m7.exe");
}

} // namespace
