#include "platform/CodePage.h"

#include "base/Utf.h"

// Outside Windows the system's text is UTF-8: nothing to convert.
std::string AnsiToUtf8(std::string_view ansi) { return std::string(ansi); }
std::string Utf8ToAnsi(std::string_view utf8) { return std::string(utf8); }
// Tools' output is not trusted to be well-formed.
std::string OemToUtf8(std::string_view oem) { return Utf16ToUtf8(Utf8ToUtf16(oem)); }
