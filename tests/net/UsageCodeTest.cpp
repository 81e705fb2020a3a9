#include "net/UsageCode.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(UsageCode, IsThirtyTwoLowerCaseHexDigitsAndNeverRepeats)
{
    std::set<std::string> seen;
    std::set<char> digits;
    for (int i = 0; i < 5000; ++i) {
        const std::string code = NewCode();
        ASSERT_EQ(code.size(), 32u) << code;
        for (const char c : code) {
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << code;
            digits.insert(c);
        }
        EXPECT_TRUE(seen.insert(code).second) << "repeated: " << code;
    }
    // Every digit turns up: the codes are spread over the whole range.
    EXPECT_EQ(digits.size(), 16u);
}

} // namespace
