/*
 * Converts between UTF-8 and UTF-16 and checks UTF-8, with no platform calls. DecodeOne is the
 * single decoder that both Utf8ToUtf16 and IsValidUtf8 step through the text with. Utf16ToUtf8
 * joins surrogate pairs itself and encodes through AppendUtf8.
 */
#include "base/Utf.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[pos]; advances pos past it, or past the
// maximal ill-formed subsequence (returning U+FFFD). Sets valid accordingly.
char32_t DecodeOne(std::string_view text, size_t& pos, bool& valid)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    valid = true;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length;
    char32_t cp;
    // Only the first continuation byte has a narrower range, and only for leads E0, ED, F0 and F4;
    // later continuation bytes always take 80..BF.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        // Leads C0 and C1, F5 and above, and stray continuation bytes 80..BF are each replaced one
        // byte at a time.
        ++pos;
        valid = false;
        return kReplacement;
    }
    size_t i = 1;
    for (; i < length; ++i) {
        // Text that ends inside a sequence stops here and is handled like a bad continuation byte.
        if (pos + i >= text.size())
            break;
        const unsigned char b = byte(pos + i);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi)
            break;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Example: for E2 82 41 the loop stops at 41, so E2 82 become one U+FFFD and 41 is then read
    // as A.
    if (i < length) {
        pos += i; // the lead and the continuation bytes that fitted form one ill-formed unit
        valid = false;
        return kReplacement;
    }
    pos += length;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // One UTF-8 byte never yields more than one UTF-16 unit, so the byte count is enough room.
    out.reserve(text.size());
    size_t pos = 0;
    bool valid;
    while (pos < text.size()) {
        const char32_t cp = DecodeOne(text, pos, valid);
        if (cp >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D and low ten bits
            // 0x200 give D83D DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // Each unit becomes at most three bytes, and a pair takes two units for four bytes.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement; // unpaired surrogate
        }
        AppendUtf8(out, cp);
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    size_t pos = 0;
    bool valid = true;
    while (pos < text.size()) {
        DecodeOne(text, pos, valid);
        if (!valid)
            return false;
    }
    return true;
}
