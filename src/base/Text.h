#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Comparisons that ignore the case of the Latin letters A–Z only, as the
// program's tables and file names need: other characters compare as bytes.
char AsciiLower(char c);
std::string AsciiLowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
// Whether part occurs in text, ignoring the case of A–Z.
bool ContainsText(std::string_view text, std::string_view part);
// Without the characters up to the blank (controls, line breaks) at both ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
// <0, 0, >0 like strcmp, ignoring the case of A–Z.
int CompareText(std::string_view a, std::string_view b);
// The value of a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);
// Two upper-case hexadecimal digits per byte.
std::string HexUpper(const unsigned char* bytes, size_t size);
