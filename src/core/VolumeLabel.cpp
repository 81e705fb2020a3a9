#include "core/VolumeLabel.h"

#include "base/Utf.h"

namespace {

bool Kept(char32_t c)
{
    const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
    return in('0', '9') || in('A', 'Z') || in('a', 'z') || c == '-' || c == '_' ||
           in(0x3041, 0x3096) ||                // hiragana
           in(0x30A1, 0x30FA) || c == 0x30FC || // katakana and its long vowel mark
           in(0x3400, 0x4DBF) ||                // CJK extension A
           in(0x4E00, 0x9FFF) ||                // CJK unified ideographs
           in(0xAC00, 0xD7A3) ||                // Hangul syllables
           in(0xF900, 0xFAFF) ||                // CJK compatibility ideographs
           in(0x20000, 0x3134F);                // CJK extensions B to G and the compatibility supplement
}

} // namespace

std::string CommandLineLabel(std::string_view label)
{
    const std::u16string wide = Utf8ToUtf16(label);
    std::u16string kept;
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                          wide[i + 1] <= 0xDFFF;
        const char32_t c = pair ? 0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00) : unit;
        if (Kept(c)) {
            kept += unit;
            if (pair)
                kept += wide[i + 1];
        }
        if (pair)
            ++i;
    }
    return Utf16ToUtf8(kept);
}
