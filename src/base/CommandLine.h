#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a Windows command line as the system's own argument splitter does:
// the program name ends at its closing quote or the first blank; the other
// arguments end at a blank outside quotes, 2n backslashes before a quote give n
// and open or close quoting, 2n+1 give n and a literal quote, and a quote doubled
// inside quotes is a literal one. Text is UTF-8.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// One argument in double quotes for that splitter: a quote inside becomes \"
// and backslashes before a quote or before the closing quote are doubled, so
// the program receives text exactly.
std::string QuoteArgument(std::string_view text);
