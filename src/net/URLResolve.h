#pragma once

#include <string>
#include <string_view>

// Splits a URL into all of its pieces; other units take Document as the file
// name behind a URL. Backslashes count as slashes. Pieces the URL lacks stay empty
// (Port included: no default is filled in here).
class TURLResolve {
public:
    TURLResolve() = default;
    explicit TURLResolve(std::string_view url) { Resolve(url); }

    void Resolve(std::string_view url);

    std::string Protocol;
    std::string User;
    std::string Password;
    std::string Host; // an IPv6 literal without its brackets
    std::string Port;
    std::string Path; // from the first "/" after the host, up to "?" or "#"
    std::string Document; // after the last "/" of Path
    std::string Parameters; // after "?", up to "#"
    std::string Bookmark; // after "#"
};
