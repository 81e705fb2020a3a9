#pragma once

#include <string_view>

// Compares versions split at "." and " " into numbers (anything else counts
// as 0), part by part up to the shorter one: 1 when a is greater, 2 when b is
// greater, 0 when the common parts are equal, 255 when a text is empty.
int CompareVersions(std::string_view a, std::string_view b);
