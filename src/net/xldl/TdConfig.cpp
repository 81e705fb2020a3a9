/*
 * Writes and reads the url/total/etag record kept beside a .td. FormatTdConfig refuses values that
 * could not be read back. ParseTdConfig takes the lines in any order, with CRLF or LF endings and
 * blank lines, and sets config only when all three keys check out.
 */
#include "net/xldl/TdConfig.h"

namespace {

bool Writable(std::string_view value)
{
    // Empty values are refused too; the three-character view keeps the NUL, which a plain C string
    // literal would end at.
    return !value.empty() && value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Decimal digits only, no sign, at most 18 of them (no overflow).
bool ParseSize(std::string_view text, std::int64_t& value)
{
    // Eighteen nines, 999999999999999999, stay under the int64 limit of 9223372036854775807.
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

bool FormatTdConfig(const TTdConfig& config, std::string& text)
{
    if (!Writable(config.Url) || !Writable(config.ETag) || config.Total <= 0)
        return false;
    text = "url=" + config.Url + "\r\ntotal=" + std::to_string(config.Total) + "\r\netag=" + config.ETag +
           "\r\n";
    return true;
}

bool ParseTdConfig(std::string_view text, TTdConfig& config)
{
    TTdConfig read;
    bool haveUrl = false, haveTotal = false, haveETag = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // With no newline left this is the last line, and the loop ends after it.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return false;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (!Writable(value))
            return false;
        // A repeated key falls through to the else and fails the whole parse, just as an unknown
        // key does.
        if (key == "url" && !haveUrl) {
            read.Url = value;
            haveUrl = true;
        } else if (key == "total" && !haveTotal) {
            if (!ParseSize(value, read.Total) || read.Total <= 0)
                return false;
            haveTotal = true;
        } else if (key == "etag" && !haveETag) {
            read.ETag = value;
            haveETag = true;
        } else {
            return false;
        }
    }
    if (!haveUrl || !haveTotal || !haveETag)
        return false;
    config = std::move(read);
    return true;
}
