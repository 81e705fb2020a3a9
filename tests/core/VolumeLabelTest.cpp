/*
 * Tests filtering a volume label down to the characters that may reach a command line built from
 * it.
 */
#include "core/VolumeLabel.h"

#include <gtest/gtest.h>

namespace {

TEST(VolumeLabel, OnlyLettersDigitsCjkDashAndUnderscoreReachTheCommandLine)
{
    const struct {
        const char* label;
        std::string text;
        std::string kept;
    } cases[] = {
        {"plain", "DATA", "DATA"},
        {"blanks", " My Stick ", "MyStick"},
        {"tab, line breaks and other controls", std::string("a\tb\r\nc\x01\x7f", 9), "abc"},
        {"what the interpreter reads", "a&b|c<d>e^f%g\"h!i(j)k", "abcdefghijk"},
        {"a second command", "A&del C:\\x", "AdelCx"},
        {"dash and underscore stay, other punctuation goes", "EFI-v1_2.0,x;y=z", "EFI-v1_20xyz"},
        {"Chinese", "VeltraU盘", "VeltraU盘"},
        {"ideographic space", "数\u3000据", "数据"},
        {"kana and Hangul", "データ한글", "データ한글"},
        {"an ideograph beyond the basic plane", "\U00020000A", "\U00020000A"},
        {"fullwidth forms and emoji", "\uFF21\uFF06\U0001F600B", "B"},
        {"ill-formed bytes",
         "a\xff\xfe"
         "b",
         "ab"},
        {"Latin letters beyond ASCII", "Größe", "Gre"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Kept are ASCII letters and digits, dash, underscore, CJK ideographs, kana and Hangul,
        // including those beyond the basic plane. Dropped are blanks, controls, other punctuation,
        // fullwidth forms, emoji, ill-formed bytes and non-ASCII Latin letters, so "Größe" keeps
        // only "Gre".
        EXPECT_EQ(CommandLineLabel(c.text), c.kept);
    }
}

} // namespace
