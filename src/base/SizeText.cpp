/*
 * Formats a byte count as grouped whole bytes below 1 KiB, or with one decimal in KB, MB or GB, in
 * steps of 1024 and with the given separators.
 */
#include "base/SizeText.h"

#include <cmath>

namespace {

std::string Grouped(uint64_t value, const std::string& thousands)
{
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits after it: 1234567
        // gives 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += thousands;
        out += digits[i];
    }
    return out;
}

// One decimal, rounded half away from zero.
std::string OneDecimal(double value, const TNumberFormat& format)
{
    // Example: 1280 bytes are 1.25 KiB, and 12.5 + 0.5 floors to 13 tenths, giving 1.3 KB.
    const auto tenths = static_cast<uint64_t>(std::floor(value * 10 + 0.5));
    return Grouped(tenths / 10, format.Thousands) + format.Decimal + std::to_string(tenths % 10);
}

} // namespace

std::string FormatSize(int64_t bytes, const TNumberFormat& format)
{
    constexpr int64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    if (bytes < 0)
        return {};
    if (bytes < kKiB)
        return Grouped(static_cast<uint64_t>(bytes), format.Thousands) + " bytes";
    const auto size = static_cast<double>(bytes);
    if (bytes < kMiB)
        return OneDecimal(size / kKiB, format) + " KB";
    if (bytes >= kGiB)
        return OneDecimal(size / kGiB, format) + " GB";
    return OneDecimal(size / kMiB, format) + " MB";
}
