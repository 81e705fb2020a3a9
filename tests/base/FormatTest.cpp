#include "base/Format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Format, FillsTemplatesOfAnyLength)
{
    EXPECT_EQ(Format("\"%s\" (hd%d) info", "C:\\fbinst.exe", 1), "\"C:\\fbinst.exe\" (hd1) info");
    EXPECT_EQ(Format("%s(%d)", "确定", 5), "确定(5)");
    EXPECT_EQ(Format("no values"), "no values");
    EXPECT_EQ(Format("%s", ""), "");
    // Longer than any buffer a caller would have picked: nothing is cut.
    const std::string site(5000, 'x');
    const std::string text = Format("前往%s下载", site.c_str());
    EXPECT_EQ(text.size(), site.size() + 12);
    EXPECT_EQ(text.substr(text.size() - 6), "下载");
}

} // namespace
