#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 without the platform. Ill-formed input never fails: each
// maximal ill-formed subsequence becomes U+FFFD, as current Windows does, so
// text from a damaged file or a tool still shows and round-trips safely.

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or
// code points above U+10FFFF).
bool IsValidUtf8(std::string_view text);
