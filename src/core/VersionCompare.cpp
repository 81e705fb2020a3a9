/*
 * Splits each version text into numbers and compares them position by position. Only the leading
 * parts that both texts have are counted, so "1.2" and "1.2.5" compare equal (0).
 */
#include "core/VersionCompare.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace {

std::vector<int64_t> Parts(std::string_view text)
{
    std::vector<int64_t> parts;
    if (text.empty())
        return parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find_first_of(". ", start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        int64_t value = 0;
        const auto [rest, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // A part that does not parse whole becomes 0, such as "3a" or the empty part between two
        // separators. For example, "1..2" gives 1, 0, 2.
        if (error != std::errc() || rest != part.data() + part.size())
            value = 0;
        parts.push_back(value);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

} // namespace

int CompareVersions(std::string_view a, std::string_view b)
{
    const std::vector<int64_t> left = Parts(a), right = Parts(b);
    const size_t common = std::min(left.size(), right.size());
    // This is reached only when a text is empty, because a non-empty text always yields at least
    // one part.
    if (common == 0)
        return 255;
    for (size_t i = 0; i < common; ++i) {
        if (left[i] > right[i])
            return 1;
        if (left[i] < right[i])
            return 2;
    }
    return 0;
}
