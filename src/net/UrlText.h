#pragma once

#include <string>
#include <string_view>

#include "base/Text.h"


// Splits "host[:port]" or "[v6]:port" after the user part is gone.
// False when a bracket is not closed or something other than ":port" follows it.
bool SplitHostPort(std::string_view hostPort, std::string& host, std::string& port);
