#pragma once

#include <cstdint>
#include <string>

// The separators of the user's number format (the Windows layer reads them
// from the locale).
struct TNumberFormat {
    std::string Thousands = ",";
    std::string Decimal = ".";
};

// "1,023 bytes", "1.0 KB", "12.5 MB", "1.0 GB"; "" below 0.
std::string FormatSize(int64_t bytes, const TNumberFormat& format = {});
