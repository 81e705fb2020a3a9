#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TCookie {
    std::string Name;
    std::string Value;
    std::string Path;
    std::string Expires; // as the server wrote it
    std::string Domain;
    bool Secure = false;
    bool HasExpiry = false; // Expires could be read as a date
    int64_t ExpiresUtc = 0; // seconds since 1970-01-01 UTC
};

// What one response said about itself. Every header line is kept, in order,
// under its own name; lookups ignore case.
class TResponseHeader {
public:
    void Clear() { *this = {}; }

    // Fills the record from the raw header block (status line first, lines
    // ended by CRLF or LF). False when there is no HTTP status line.
    bool Parse(std::string_view raw);

    // The first value of a header, empty when the response has none.
    std::string Value(std::string_view name) const;
    std::vector<std::string> Values(std::string_view name) const;
    bool Has(std::string_view name) const;

    uint32_t StatusCode = 0;
    std::string StatusText;
    std::string RawHeaders;
    std::vector<std::pair<std::string, std::string>> Headers;
    int64_t ContentLength = -1; // -1: not given
    int64_t TotalSize = -1; // status 206: the size after "/" in "Content-Range"
    std::vector<TCookie> Cookies;
    std::string FinalUrl; // after redirects
    std::string RequestCookie; // the "Cookie" value the request carried
};

// One "Set-Cookie" value.
TCookie ParseSetCookie(std::string_view value);

// A cookie date in RFC 1123, RFC 850 (two- or four-digit year) or asctime form,
// with the zone GMT, UTC, UT, EST, EDT, CST, CDT, MST, MDT, PST or PDT (asctime
// dates carry none and are UTC). Out: seconds since 1970-01-01 UTC. A field out
// of its range (hour 0-23, minute 0-59, second 0-60, day 1-31, year 1601-9999
// after a two-digit year is widened) makes the date unreadable.
bool ParseCookieDate(std::string_view text, int64_t& utc);

// The total after "/" of a "Content-Range" value; -1 when missing or "*".
int64_t ContentRangeTotal(std::string_view value);
