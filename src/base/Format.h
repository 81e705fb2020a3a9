#pragma once

#include <cstdio>
#include <string>

// printf-style text of any length: the program's fixed templates (messages,
// command lines) filled with their values. Arguments are what printf takes:
// pass std::string as c_str().
template <typename... TArgs> std::string Format(const char* format, TArgs... args)
{
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}
