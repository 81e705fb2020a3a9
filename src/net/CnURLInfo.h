#pragma once

#include <string>
#include <string_view>

// A URL split the way a request needs it. Host is the bare address (an IPv6
// literal without its brackets); Port is always filled, from the scheme when the
// URL names none; Path runs from the first "/" after the host and keeps the query.
struct TCnURLInfo {
    std::string Scheme; // lower case
    std::string Host;
    std::string Port;
    std::string Path;
    std::string User;
    std::string Password;

    int PortNumber() const;
};

// False for a URL without "://", without a host, or with a port that is not a
// number from 1 to 65535. The bookmark ("#...") is dropped: it never goes to a server.
bool ParseCnURL(std::string_view url, TCnURLInfo& info);

// 80 for http, 443 for https, 21 for ftp, 0 for anything else.
int DefaultPort(std::string_view scheme);
