/*
 * Reads a raw response header block into TResponseHeader and decodes the cookies it carries. Parse
 * walks the lines and takes the first non-empty one as the status line. It stores every later
 * "name: value" line in order, then derives ContentLength, TotalSize and Cookies through Value and
 * Values. A cookie date is split into words by ParseCookieDate, which maps month and zone names
 * and passes the fields to Compose. Compose range-checks them before turning them into seconds
 * since 1970 through DaysFromCivil.
 */
#include "net/ResponseHeader.h"

#include "net/UrlText.h"

#include <array>
#include <charconv>

namespace {

bool ParseInt64(std::string_view text, int64_t& value)
{
    // ParseInt64 trims and ParseNumber does not. Either way the whole text must be the number: "12
    // kB" fails, and "-5" parses, so callers check the sign.
    text = TrimView(text);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseNumber(std::string_view text, int& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A run of separators counts as one, and leading or trailing ones yield nothing:
// Words("06-Nov-94", " -") gives "06", "Nov" and "94". An empty text gives no words.
std::vector<std::string_view> Words(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(separators, pos);
        if (start == std::string_view::npos)
            break;
        const size_t end = text.find_first_of(separators, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        pos = end == std::string_view::npos ? text.size() : end;
    }
    return out;
}

int MonthNumber(std::string_view name)
{
    static const std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    // Only the first three letters count, so "November" and "Nov" both give 11. Fewer than three
    // letters, or an unknown name, give 0, which Compose refuses.
    if (name.size() < 3)
        return 0;
    for (size_t i = 0; i < kMonths.size(); ++i) {
        if (SameText(name.substr(0, 3), kMonths[i]))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

bool ZoneOffsetHours(std::string_view zone, int& hours)
{
    struct TZone {
        const char* name;
        int hours;
    };
    static const TZone kZones[] = {{"GMT", 0},  {"UTC", 0},  {"UT", 0},   {"EST", -5}, {"EDT", -4}, {"CST", -6},
                                   {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    // Only these named zones are read. A numeric offset such as "+0100" makes the date unreadable.
    for (const auto& z : kZones) {
        if (SameText(zone, z.name)) {
            hours = z.hours;
            return true;
        }
    }
    return false;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counting the year from March puts the leap day last, so January and February belong to the
    // year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from March 1: March gives (153 * 0 + 2) / 5 = 0, and January (month
    // 1, plus 9) gives (1530 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 and doe 135080. Then 4 * 146097 +
    // 135080 = 719468, so the result is 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Hours 0-23, minutes 0-59, seconds 0-60 (a leap second).
bool ParseClock(std::string_view text, int& h, int& m, int& s)
{
    // Words merges repeated colons, so "08::49:37" still reads as three parts.
    const auto parts = Words(text, ":");
    return parts.size() == 3 && ParseNumber(parts[0], h) && ParseNumber(parts[1], m) &&
           ParseNumber(parts[2], s) && h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s <= 60;
}

// The fields come from the server: each is checked before any arithmetic, so a
// hostile date is refused instead of overflowing.
bool Compose(int year, int month, int day, std::string_view clock, int zoneHours, int64_t& utc)
{
    int h = 0, m = 0, s = 0;
    // Every field is checked before the year is widened or any product is formed. A month of 0
    // from MonthNumber fails here.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || !ParseClock(clock, h, m, s))
        return false;
    // "94" becomes 1994 and "05" becomes 2005.
    if (year < 100) // two-digit years of RFC 850
        year += year < 70 ? 2000 : 1900;
    if (year < 1601 || year > 9999)
        return false;
    // "06 Nov 1994 08:49:37 GMT" gives 9075 days * 86400 + 31777 = 784111777. With EST (-5), 18000
    // is added, because 08:49 local is 13:49 UTC.
    utc = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
          int64_t{h} * 3600 + int64_t{m} * 60 + s - int64_t{zoneHours} * 3600;
    return true;
}

} // namespace

bool ParseCookieDate(std::string_view text, int64_t& utc)
{
    text = TrimView(text);
    // A comma marks the RFC 1123 or RFC 850 form. Without one, the text is read as asctime.
    const size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
        // "Sun, 06 Nov 1994 08:49:37 GMT" or "Sunday, 06-Nov-94 08:49:37 GMT"
        const auto words = Words(text.substr(comma + 1), " -");
        int day = 0, year = 0, zone = 0;
        if (words.size() != 5 || !ParseNumber(words[0], day) || !ParseNumber(words[2], year) ||
            !ZoneOffsetHours(words[4], zone))
            return false;
        return Compose(year, MonthNumber(words[1]), day, words[3], zone, utc);
    }
    // "Sun Nov  6 08:49:37 1994"
    const auto words = Words(text, " ");
    int day = 0, year = 0;
    if (words.size() != 5 || !ParseNumber(words[2], day) || !ParseNumber(words[4], year))
        return false;
    return Compose(year, MonthNumber(words[1]), day, words[3], 0, utc);
}

int64_t ContentRangeTotal(std::string_view value)
{
    const size_t slash = value.find('/');
    int64_t total = -1;
    if (slash == std::string_view::npos || !ParseInt64(value.substr(slash + 1), total) || total < 0)
        return -1;
    return total;
}

TCookie ParseSetCookie(std::string_view value)
{
    TCookie cookie;
    bool first = true;
    // Empty parts are skipped, so "a=1;;path=/" still reads. The first part is always name=value.
    // Later attributes are matched ignoring case, and any other, such as "Max-Age", is ignored.
    for (const auto part : Words(value, ";")) {
        const size_t eq = part.find('=');
        const std::string name = Trim(part.substr(0, eq));
        // A part without "=" gets an empty value, as "Secure" does.
        const std::string text = eq == std::string_view::npos ? std::string() : Trim(part.substr(eq + 1));
        if (first) {
            cookie.Name = name;
            cookie.Value = text;
            first = false;
        } else if (SameText(name, "path")) {
            cookie.Path = text;
        } else if (SameText(name, "expires")) {
            cookie.Expires = text;
            // Expires keeps the server's text even when it cannot be read as a date, in which case
            // HasExpiry is false.
            cookie.HasExpiry = ParseCookieDate(text, cookie.ExpiresUtc);
        } else if (SameText(name, "domain")) {
            cookie.Domain = text;
        } else if (SameText(name, "secure")) {
            cookie.Secure = true;
        }
    }
    return cookie;
}

bool TResponseHeader::Parse(std::string_view raw)
{
    // Every parsed field is reset, so a record reused for a second response keeps nothing of the
    // first. FinalUrl and RequestCookie are not touched here.
    RawHeaders = raw;
    Headers.clear();
    Cookies.clear();
    StatusCode = 0;
    StatusText.clear();
    ContentLength = -1;
    TotalSize = -1;

    bool statusSeen = false;
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t end = raw.find('\n', pos);
        if (end == std::string_view::npos)
            end = raw.size();
        std::string_view line = raw.substr(pos, end - pos);
        // Past the last line, pos goes beyond the end, which ends the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank lines are skipped anywhere, even before the status line.
        if (line.empty())
            continue;
        if (!statusSeen) {
            // "HTTP/1.1 200 OK"
            if (line.size() < 5 || !SameText(line.substr(0, 5), "HTTP/"))
                return false;
            statusSeen = true;
            const size_t space = line.find(' ');
            if (space != std::string_view::npos) {
                const std::string_view rest = TrimView(line.substr(space + 1));
                const size_t gap = rest.find(' ');
                int code = 0;
                // "HTTP/1.1 200 OK" gives rest "200 OK", gap 3, code 200 and text "OK". A code
                // that is not a number leaves StatusCode 0, but the parse still succeeds.
                if (ParseNumber(rest.substr(0, gap), code) && code > 0)
                    StatusCode = static_cast<uint32_t>(code);
                if (gap != std::string_view::npos)
                    StatusText = Trim(rest.substr(gap + 1));
            }
            continue;
        }
        const size_t colon = line.find(':');
        // A line without a colon is dropped.
        if (colon == std::string_view::npos)
            continue;
        Headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    if (!statusSeen)
        return false;

    int64_t length = 0;
    // The first Content-Length wins. A negative or unreadable one leaves -1.
    if (ParseInt64(Value("Content-Length"), length) && length >= 0)
        ContentLength = length;
    // TotalSize is read only from a partial answer (206); for any other status it stays -1.
    if (StatusCode == 206)
        TotalSize = ContentRangeTotal(Value("Content-Range"));
    // Each Set-Cookie line gives one cookie, in header order.
    for (const auto& value : Values("Set-Cookie"))
        Cookies.push_back(ParseSetCookie(value));
    return true;
}

std::string TResponseHeader::Value(std::string_view name) const
{
    // Linear search, first match ignoring case.
    for (const auto& [key, value] : Headers) {
        if (SameText(key, name))
            return value;
    }
    return {};
}

std::vector<std::string> TResponseHeader::Values(std::string_view name) const
{
    std::vector<std::string> out;
    for (const auto& [key, value] : Headers) {
        if (SameText(key, name))
            out.push_back(value);
    }
    return out;
}

bool TResponseHeader::Has(std::string_view name) const
{
    for (const auto& header : Headers) {
        if (SameText(header.first, name))
            return true;
    }
    return false;
}
