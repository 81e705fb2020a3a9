#pragma once

#include <string>
#include <string_view>

// The one place where the Win32 layer converts text. None of these change the
// thread's last error: callers read it after a failed call (258 after a time-out)
// and often convert a message first. Ill-formed input becomes U+FFFD (or the
// code page's default character), never an error.

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// Text in the ANSI code page (tool output, single-byte formats) to and from UTF-8.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
// Console output in the OEM code page to UTF-8.
std::string OemToUtf8(std::string_view oem);
