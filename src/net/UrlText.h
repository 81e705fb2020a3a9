#pragma once

#include <string>
#include <string_view>

// Small text helpers shared by the URL and HTTP units.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
std::string LowerAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view text, std::string_view part);

// Splits "host[:port]" or "[v6]:port" after the user part is gone.
// False when a bracket is not closed or something other than ":port" follows it.
bool SplitHostPort(std::string_view hostPort, std::string& host, std::string& port);
