/*
 * Splits a URL into all of its pieces, peeling from the outside in: bookmark, then parameters,
 * protocol, path, credentials, and finally host and port. Because "#" is cut before "?", a "?"
 * after "#" stays in Bookmark.
 */
#include "net/URLResolve.h"

#include "net/UrlText.h"

#include <algorithm>

void TURLResolve::Resolve(std::string_view url)
{
    *this = {};
    std::string text(TrimView(url));
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string_view rest = text;

    const size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        Bookmark = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        Parameters = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    const size_t mark = rest.find("://");
    // Without "://" the text starts with the host: "host/a.zip" gives Host "host" and Path
    // "/a.zip".
    if (mark != std::string_view::npos) {
        Protocol = rest.substr(0, mark);
        rest = rest.substr(mark + 3);
    }
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos)
        Path = rest.substr(slash);

    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const size_t colon = userInfo.find(':');
        User = userInfo.substr(0, colon);
        if (colon != std::string_view::npos)
            Password = userInfo.substr(colon + 1);
        authority = authority.substr(at + 1);
    }
    // When SplitHostPort refuses, the whole authority becomes Host and Port stays empty.
    if (!SplitHostPort(authority, Host, Port)) {
        Host = authority;
        Port.clear();
    }
    // Path always starts with "/" when set: "/dir/file.zip" gives "file.zip", and "/dir/" or an
    // empty Path gives "".
    Document = Path.substr(Path.empty() ? 0 : Path.rfind('/') + 1);
}
