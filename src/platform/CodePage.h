#pragma once

#include <string>
#include <string_view>

// Text in the system's single-byte (ANSI) code page, which tools print and
// some formats store, to and from the program's UTF-8. On Windows this is the
// active code page (win32/WinText.cpp); elsewhere the system text is UTF-8
// already and passes unchanged.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// Console output of tools, in the system's OEM code page, as UTF-8. Elsewhere
// the console's text is UTF-8; ill-formed bytes become U+FFFD on both.
std::string OemToUtf8(std::string_view oem);
