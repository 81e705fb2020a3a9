/*
 * Splits a host[:port] text, removing the brackets of an IPv6 literal; the port comes without its
 * colon and may be empty.
 */
#include "net/UrlText.h"

#include <algorithm>

bool SplitHostPort(std::string_view hostPort, std::string& host, std::string& port)
{
    host.clear();
    port.clear();
    std::string_view rest;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string_view::npos)
            return false;
        // E.g. "[::1]:80" gives host "::1" and port "80".
        host = hostPort.substr(1, close - 1);
        rest = hostPort.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return false;
    } else {
        // Unbracketed text splits at its first colon: "a:b:c" gives "a" and "b:c".
        const size_t colon = hostPort.find(':');
        host = hostPort.substr(0, colon);
        if (colon != std::string_view::npos)
            rest = hostPort.substr(colon);
    }
    if (!rest.empty())
        port = rest.substr(1);
    return true;
}
