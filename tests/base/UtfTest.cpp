/*
 * Checks UTF-8 to UTF-16 decoding, validation and encoding back: ill-formed bytes become U+FFFD,
 * unpaired surrogates become its UTF-8 form, and every scalar value survives a round trip.
 */
#include "base/Utf.h"

#include <gtest/gtest.h>

namespace {

struct TDecodeCase {
    const char* label;
    std::string utf8;
    std::u16string utf16;
    // Only valid cases are encoded back, since replacement characters cannot restore the bytes
    // they stand for.
    bool valid;
};

// Overlong and surrogate encodings give one replacement per byte, while a truncated sequence gives
// one for its whole prefix; the embedded zero is built with explicit lengths so it is not taken as
// a terminator.
const TDecodeCase kDecodeCases[] = {
    {"empty", "", u"", true},
    {"ascii", "Veltra", u"Veltra", true},
    {"chinese", "U盘启动工具", u"U盘启动工具", true},
    {"outside the BMP becomes a surrogate pair", "\xF0\xA0\x80\x80", u"\xD840\xDC00", true},
    {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", true},
    {"stray continuation byte", "a\x80z", u"a\xFFFDz", false},
    {"overlong slash, one replacement per byte", "\xC0\xAF", u"\xFFFD\xFFFD", false},
    {"overlong three-byte form", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD", false},
    {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD", false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD", false},
    {"truncated at the end is one replacement", "\xE7\x9B", u"\xFFFD", false},
    {"truncated before an ASCII byte", "\xE7\x9B" "A", u"\xFFFD" "A", false},
    {"invalid lead bytes", "\xF8\xFF", u"\xFFFD\xFFFD", false},
    {"embedded zero is kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
};

TEST(Utf, DecodesUtf8WithReplacementOfIllFormedBytes)
{
    for (const auto& c : kDecodeCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(IsValidUtf8(c.utf8), c.valid);
        if (c.valid) {
            EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
        }
    }
}

// The second of two high surrogates still pairs with the low one after it, so only the first is
// replaced.
TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters)
{
    struct {
        const char* label;
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {"lone high surrogate at the end", u"a\xD800", "a\xEF\xBF\xBD"},
        {"lone low surrogate", u"\xDC00z", "\xEF\xBF\xBDz"},
        {"two high surrogates", u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(Utf, EveryCodePointRoundTrips)
{
    std::u16string all;
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        // Skips D800 to DFFF, which are not scalar values; 0x10FFFF minus 0x10000 is 0xFFFFF,
        // giving 0xDBFF and 0xDFFF.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (cp >= 0x10000) {
            all += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            all += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            all += static_cast<char16_t>(cp);
        }
    }
    const std::string utf8 = Utf16ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToUtf16(utf8), all);
}

} // namespace
