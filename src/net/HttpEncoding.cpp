/*
 * Encoders and a decoder for text that goes into request lines, POST bodies and headers. Two
 * private predicates decide what stays literal. EncodePostField works on raw bytes and turns a
 * space into "+". EncodeRequestPath works on UTF-16 code units and writes a space as "%20".
 */
#include "net/HttpEncoding.h"

#include "base/Text.h"
#include "base/Utf.h"

#include <cstdio>

namespace {

bool StaysInPostField(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '@':
    case '_':
        return true;
    default:
        return false;
    }
}

bool EscapedInPath(char16_t c)
{
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case '"':
    case '#':
    case '%':
    case '*':
    case '+':
    case '<':
    case '>':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string EncodePostField(std::string_view bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (StaysInPostField(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High nibble first, then low: byte 0xE9 gives "%E9".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string EncodeRequestPath(std::string_view path)
{
    std::string out;
    // Working on UTF-16 units, not UTF-8 bytes, means U+00E9 gives "%E9" rather than two escapes,
    // and U+4E2D gives "%4E2D".
    for (const char16_t c : Utf8ToUtf16(path)) {
        if (EscapedInPath(c)) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned>(c));
            out += buffer;
        } else {
            // Only units 0x21 to 0x7E reach here, so the narrowing to char is exact.
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size keeps both digits inside the text, so a "%4" at the end is copied as it
        // stands.
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, the byte "/".
            bytes += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::string RangeHeaderValue(int64_t first, int64_t last)
{
    // Equal ends give no header: (5, 5) gives "", while (0, 99) gives "bytes=0-99".
    if (last <= first)
        return {};
    return "bytes=" + std::to_string(first) + "-" + std::to_string(last);
}

bool HasNonAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return true;
    }
    return false;
}
