// TResponseHeader::Parse over a raw header block as the transport hands it
// over: status line, headers, cookies with their dates, content ranges.
#include "FuzzCheck.h"
#include "net/ResponseHeader.h"

#include <cstdio>

namespace {

// The civil date of a day count since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day)
{
    days += 719468; // from 0000-03-01
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153; // March = 0
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

// The moment in RFC 1123 form, or "" outside four-digit years.
std::string Rfc1123(std::int64_t utc)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    std::int64_t days = utc / 86400, seconds = utc % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    std::int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    if (year < 1000 || year > 9999)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02d:%02d:%02d GMT", kDays[((days % 7) + 7) % 7],
                  day, kMonths[month - 1], static_cast<long long>(year), static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TResponseHeader header;
    if (!header.Parse(Bytes(data, size)))
        return 0;
    Require(header.ContentLength >= -1, "Content-Length is a size or -1");
    Require(header.TotalSize == -1 || (header.StatusCode == 206 && header.TotalSize >= 0),
            "a total size only from a 206 answer");
    Require(header.Cookies.size() == header.Values("Set-Cookie").size(), "one cookie per Set-Cookie header");
    for (const TCookie& cookie : header.Cookies) {
        if (!cookie.HasExpiry)
            continue;
        // An accepted date, written again in the usual form, names the same moment.
        const std::string again = Rfc1123(cookie.ExpiresUtc);
        std::int64_t utc = 0;
        Require(again.empty() || (ParseCookieDate(again, utc) && utc == cookie.ExpiresUtc),
                "a cookie date survives being written again");
    }
    return 0;
}
