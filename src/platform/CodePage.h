#pragma once

#include <string>
#include <string_view>

// Text in the system's single-byte (ANSI) code page, which tools print and
// some formats store, to and from the program's UTF-8. On Windows this is the
// active code page (win32/WinText.cpp); elsewhere the system text is UTF-8
// already and passes unchanged.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
