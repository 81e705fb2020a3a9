/*
 * Turns a URL text into the scheme, host, port, path and credentials a request needs, filling a
 * missing port from the scheme and refusing anything that cannot be sent. ParseCnURL clears the
 * record first. It then cuts the text at "://", at the first "/" or "?" and at the last "@", and
 * hands the host part to SplitHostPort. PortNumber is the last check, so a bad port fails the
 * parse whether it came from the URL or from the default.
 */
#include "net/CnURLInfo.h"

#include "net/UrlText.h"

#include <charconv>

int DefaultPort(std::string_view scheme)
{
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    if (scheme == "ftp")
        return 21;
    return 0;
}

int TCnURLInfo::PortNumber() const
{
    int value = 0;
    // from_chars must use up the whole text: "8080x" stops early and "" fails. Both give 0, as do
    // "0" and "70000".
    const auto [end, ec] = std::from_chars(Port.data(), Port.data() + Port.size(), value);
    if (ec != std::errc() || end != Port.data() + Port.size() || value < 1 || value > 65535)
        return 0;
    return value;
}

bool ParseCnURL(std::string_view url, TCnURLInfo& info)
{
    info = {};
    url = TrimView(url);
    const size_t mark = url.find("://");
    // mark == 0 refuses a URL with an empty scheme, such as "://host".
    if (mark == std::string_view::npos || mark == 0)
        return false;
    info.Scheme = AsciiLowerCase(url.substr(0, mark));
    std::string_view rest = url.substr(mark + 3);
    rest = rest.substr(0, rest.find('#'));

    const size_t end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, end);
    if (end == std::string_view::npos || rest[end] == '?')
        info.Path.push_back('/');
    if (end != std::string_view::npos)
        info.Path += rest.substr(end);

    // The authority ends at the first "/" or "?", so its last "@" ends the user part. User runs up
    // to the first ":" of that part, and the rest is Password.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const size_t colon = userInfo.find(':');
        info.User = userInfo.substr(0, colon);
        if (colon != std::string_view::npos)
            info.Password = userInfo.substr(colon + 1);
        authority = authority.substr(at + 1);
    }
    if (!SplitHostPort(authority, info.Host, info.Port) || info.Host.empty())
        return false;
    if (info.Port.empty()) {
        const int port = DefaultPort(info.Scheme);
        // A scheme other than http, https or ftp must name its own port, or the URL is refused.
        if (port == 0)
            return false;
        info.Port = std::to_string(port);
    }
    return info.PortNumber() != 0;
}
