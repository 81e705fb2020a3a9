/*
 * Checks the .td.cfg record of URL, total size and entity tag, and the transfer speed meter. A
 * formatted record must parse back equal. Parsing must refuse any text other than exactly the
 * three lower-case keys with valid values, and formatting must refuse values that could not be
 * read back. The speed meter keeps a two-second window that shrinks during a stall.
 */
#include "net/xldl/TdConfig.h"
#include "net/xldl/TransferSpeed.h"

#include <gtest/gtest.h>

namespace {

TEST(TdConfigTest, WrittenRecordReadsBack)
{
    // The URL holds a space and a '?', the total needs more than 32 bits, and the tag contains
    // quotes, a slash and '=', so the round trip covers values a line format could mangle.
    const TTdConfig record{"http://h/a b?x=1", 123456789012LL, "W/\"x=y\""};
    std::string text;
    ASSERT_TRUE(FormatTdConfig(record, text));
    TTdConfig read;
    ASSERT_TRUE(ParseTdConfig(text, read));
    EXPECT_EQ(read, record);
}

TEST(TdConfigTest, OnlyWholeWellFormedRecordsAreRead)
{
    // ok is the result ParseTdConfig must give. The cases pin the edges: a total of
    // 999999999999999999 (18 digits) is read while 1000000000000000000 (19 digits) is refused, and
    // an '=' after the first one belongs to the value. The NUL case is built with an explicit
    // length so the embedded NUL is kept.
    struct TCase {
        const char* label;
        std::string text;
        bool ok;
    } cases[] = {
        {"LF line ends", "url=u\ntotal=5\netag=e\n", true},
        {"any order, blank lines", "\r\netag=e\r\nurl=u\r\n\r\ntotal=5", true},
        {"'=' inside a value", "url=http://h/?a=b\ntotal=5\netag=e", true},
        {"empty", "", false},
        {"no entity tag", "url=u\ntotal=5\n", false},
        {"empty entity tag", "url=u\ntotal=5\netag=\n", false},
        {"total 0", "url=u\ntotal=0\netag=e", false},
        {"negative total", "url=u\ntotal=-5\netag=e", false},
        {"total with a sign", "url=u\ntotal=+5\netag=e", false},
        {"19-digit total", "url=u\ntotal=1000000000000000000\netag=e", false},
        {"18-digit total", "url=u\ntotal=999999999999999999\netag=e", true},
        {"repeated key", "url=u\nurl=v\ntotal=5\netag=e", false},
        {"unknown key", "url=u\ntotal=5\netag=e\nsize=3", false},
        {"upper-case key", "URL=u\ntotal=5\netag=e", false},
        {"line without '='", "url=u\ntotal=5\netag=e\njunk", false},
        {"CR inside a value", "url=u\rx\ntotal=5\netag=e", false},
        {"NUL inside a value", std::string("url=u\0x\ntotal=5\netag=e", 23), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The output starts filled with sentinel values, so a refused parse can be shown to have
        // written nothing.
        TTdConfig read{"before", 1, "before"};
        EXPECT_EQ(ParseTdConfig(c.text, read), c.ok);
        if (!c.ok) {
            EXPECT_EQ(read.Url, "before") << "a refused record leaves the output alone";
        }
    }
}

TEST(TdConfigTest, UnreadableValuesAreNotWritten)
{
    std::string text = "unchanged";
    // Each call has one unreadable field. A CR LF in the URL would split its line, and an empty
    // tag or a zero total would be refused by the parser. The output string must keep its old text
    // after every refusal.
    EXPECT_FALSE(FormatTdConfig({"http://h/\r\nx", 5, "e"}, text));
    EXPECT_FALSE(FormatTdConfig({"http://h/", 5, ""}, text));
    EXPECT_FALSE(FormatTdConfig({"http://h/", 0, "e"}, text));
    EXPECT_EQ(text, "unchanged");
}

TEST(TransferSpeedTest, RateOverTheLastTwoSecondsFallsInAStall)
{
    TTransferSpeed speed;
    EXPECT_EQ(speed.BytesPerSecond(0), 0);
    // The second argument is the byte count already held, so resumed bytes are not counted as
    // speed.
    speed.Start(1000, 5000); // resumed at 5000 bytes
    EXPECT_EQ(speed.BytesPerSecond(1000), 0);
    for (uint64_t t = 1100; t <= 5000; t += 100)
        speed.Add(t, 5000 + static_cast<int64_t>(t - 1000) * 100); // 100 000 bytes a second
    // Window 3000 to 5000: 200 000 bytes over two seconds gives 100 000 a second.
    EXPECT_EQ(speed.BytesPerSecond(5000), 100000);
    speed.Add(5000, 5000 + 400000 + 100); // a late piece at the same moment counts
    // The extra 100 bytes make 200 100 in the window, halved to 100 050.
    EXPECT_EQ(speed.BytesPerSecond(5000), 100050);
    // Window 4000 to 6000 holds 100 100 bytes, still divided by the full two seconds.
    EXPECT_EQ(speed.BytesPerSecond(6000), 50050) << "one second of silence: half the window";
    EXPECT_EQ(speed.BytesPerSecond(7000), 0) << "two seconds without a byte";
}

} // namespace
