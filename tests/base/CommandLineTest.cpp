#include "base/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsAsTheSystemDoes)
{
    struct {
        const char* line;
        Args arguments;
    } cases[] = {
        {"", {""}},
        {"Veltra.exe", {"Veltra.exe"}},
        {"\"C:\\Program Files\\Veltra\\Veltra.exe\" inst", {"C:\\Program Files\\Veltra\\Veltra.exe", "inst"}},
        // The program name takes no escapes: a backslash before its closing quote stays.
        {"\"C:\\a b\\\" x", {"C:\\a b\\", "x"}},
        {"prog  -RUNONCE\t 5000  ", {"prog", "-RUNONCE", "5000"}},
        {"prog \"D:\\用户 文件\\旧版.exe\"", {"prog", "D:\\用户 文件\\旧版.exe"}},
        {"prog a\\\\b c\\", {"prog", "a\\\\b", "c\\"}}, // backslashes alone stay
        {"prog \"a\\\\\" b", {"prog", "a\\", "b"}},     // 2n before a quote: n, and the quote closes
        {"prog a\\\"b", {"prog", "a\"b"}},              // 2n+1: n and a literal quote
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
        {"prog \"\"", {"prog", ""}},           // an empty argument
        {"prog \"a\"\"b\"", {"prog", "a\"b"}}, // inside quotes, a doubled quote is literal
        {"prog a\"\"b", {"prog", "ab"}},       // outside, it is an empty quoted part
        {"prog \"a\"\"\"b\"", {"prog", "a\"b"}},
        {"prog \"\"\"a\"\"\" b", {"prog", "\"a\"", "b"}},
        {"prog \"unclosed quote", {"prog", "unclosed quote"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments);
    }
}

TEST(CommandLine, QuotedArgumentsSplitBackExactly)
{
    const char* texts[] = {"",
                           "plain",
                           "two words",
                           "say \"hi\"",
                           "trailing\\",
                           "a\\\"b",
                           "\\\\server\\share\\",
                           "\"",
                           "\\\"",
                           "系统 备份 & \"引号\" \\",
                           "a\"\"b"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SplitCommandLine("prog " + QuoteArgument(text) + " next"), (Args{"prog", text, "next"}));
    }
    EXPECT_EQ(QuoteArgument("a\\\"b\\"), "\"a\\\\\\\"b\\\\\"");
}

} // namespace
