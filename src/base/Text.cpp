/*
 * Byte-level text helpers that fold only A–Z: case-insensitive comparison, equality and search,
 * trimming, and hex digits. Every comparison goes through AsciiLower, so the bytes of UTF-8
 * sequences compare unchanged.
 */
#include "base/Text.h"

#include <algorithm>

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowerCase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
    return out;
}

bool SameText(std::string_view a, std::string_view b)
{
    // Different lengths are rejected before any byte is compared.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string_view TrimView(std::string_view text)
{
    // Bytes are read unsigned, so only values up to 0x20 are trimmed and UTF-8 bytes from 0x80 up
    // stay.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

std::string Trim(std::string_view text)
{
    return std::string(TrimView(text));
}

bool ContainsText(std::string_view text, std::string_view part)
{
    // An empty part matches at the start of any non-empty text, but an empty text contains
    // nothing, not even an empty part.
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char x, char y) { return AsciiLower(x) == AsciiLower(y); }) != text.end();
}

int CompareText(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first: ab sorts before abc.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string HexUpper(const unsigned char* bytes, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    return out;
}
