#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// URL-encoding of a POST name or value, byte by byte: letters, digits and
// ! $ ' ( ) * - . @ _ stay, a space becomes "+", every other byte "%XX".
std::string EncodePostField(std::string_view bytes);

// Percent-encoding of a request path (UTF-8 in). Works on UTF-16 code units:
// a space, a double quote, # % * + < > [ \ ] ^ ` { | }, control characters and
// everything above 127 become "%" and the unit's code in upper-case hex with at
// least two digits, so a character above 255 gives three or four.
std::string EncodeRequestPath(std::string_view path);

// Undoes percent-encoding: each "%" with two hexadecimal digits becomes that
// byte; a "%" without them stays as it is.
std::string PercentDecode(std::string_view text);

// The "Range" value for a byte range; empty (no header) unless last > first.
std::string RangeHeaderValue(int64_t first, int64_t last);

// True when the text holds anything beyond 7-bit ASCII.
bool HasNonAscii(std::string_view text);
