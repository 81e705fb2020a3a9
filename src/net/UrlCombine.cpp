#include "net/UrlCombine.h"

#include "base/Text.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// The scheme of a URL without its ":"; "" when the text has none.
std::string SchemeOf(std::string_view url)
{
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    const auto first = static_cast<unsigned char>(url[0]);
    if (!std::isalpha(first))
        return {};
    for (size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return AsciiLowerCase(url.substr(0, colon));
}

// "." and ".." segments of a path, removed as the URL standard does; ".."
// never climbs above the root.
std::string RemoveDotSegments(std::string_view path)
{
    // out holds views into path, which is still alive when result is built from them.
    std::vector<std::string_view> out;
    const bool absolute = !path.empty() && path.front() == '/';
    std::string_view rest = absolute ? path.substr(1) : path;
    // A final "." or ".." keeps a trailing slash: "/a/b/.." gives "/a/".
    bool endsInFolder = false;
    while (true) {
        const size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        endsInFolder = false;
        if (segment == ".") {
            endsInFolder = true;
        } else if (segment == "..") {
            // Dropping nothing when out is empty keeps ".." at the root: "/../x" gives "/x".
            if (!out.empty())
                out.pop_back();
            endsInFolder = true;
        } else {
            out.push_back(segment);
        }
        if (last)
            break;
        rest = rest.substr(slash + 1);
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < out.size(); ++i) {
        if (i > 0)
            result += '/';
        result += out[i];
    }
    if (endsInFolder && !out.empty())
        result += '/';
    return result;
}

// Splits off "?query" and "#fragment" (each with its mark) from the path part.
void SplitTail(std::string_view url, std::string_view& head, std::string_view& query,
               std::string_view& fragment)
{
    // The fragment is cut first so a "?" inside it stays there: "p?q#f?g" gives "p", "?q" and
    // "#f?g".
    const size_t hash = url.find('#');
    fragment = hash == std::string_view::npos ? std::string_view() : url.substr(hash);
    head = url.substr(0, hash);
    const size_t question = head.find('?');
    query = question == std::string_view::npos ? std::string_view() : head.substr(question);
    head = head.substr(0, question);
}

// A browser takes "\" in the path of a web address as "/".
std::string SlashedPath(std::string_view path)
{
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

} // namespace

bool CombineUrl(const std::string& base, const std::string& reference, std::string& out)
{
    const std::string_view ref = TrimView(reference);
    const std::string refScheme = SchemeOf(ref);
    // A reference with a valid scheme is returned trimmed but otherwise as it is, dot segments
    // included.
    if (!refScheme.empty()) {
        out = ref;
        return true;
    }

    const std::string_view baseText = TrimView(base);
    const std::string scheme = SchemeOf(baseText);
    // A base like "file:x", with no "//" after its scheme, cannot be combined.
    if (scheme.empty() || baseText.substr(scheme.size() + 1, 2) != "//")
        return false;
    std::string_view afterScheme = baseText.substr(scheme.size() + 3);
    std::string_view baseHead, baseQuery, baseFragment;
    SplitTail(afterScheme, baseHead, baseQuery, baseFragment);
    const size_t pathStart = SlashedPath(baseHead).find('/');
    const std::string_view authority = baseHead.substr(0, pathStart);
    if (authority.empty())
        return false;
    const std::string basePath =
        pathStart == std::string_view::npos ? "/" : SlashedPath(baseHead.substr(pathStart));
    const std::string prefix = scheme + "://" + std::string(authority);

    std::string_view refHead, refQuery, refFragment;
    SplitTail(ref, refHead, refQuery, refFragment);
    const std::string refPath = SlashedPath(refHead);

    if (refPath.rfind("//", 0) == 0) {
        // Another server under the base's scheme.
        const size_t slash = refPath.find('/', 2);
        const std::string path = slash == std::string::npos ? "/" : refPath.substr(slash);
        out = scheme + ":" + refPath.substr(0, slash) + RemoveDotSegments(path) + std::string(refQuery) +
              std::string(refFragment);
        return true;
    }
    if (refPath.empty()) {
        // "?q", "#f" or nothing at all: the base's document.
        out = prefix + basePath + std::string(refQuery.empty() && refFragment.empty() ? baseQuery : refQuery);
        out += refFragment;
        return true;
    }
    std::string merged;
    // E.g. base path "/a/b.json" with "c/d.bin" merges to "/a/c/d.bin", while "/c" replaces the
    // whole path.
    if (refPath.front() == '/')
        merged = refPath;
    else
        merged = basePath.substr(0, basePath.rfind('/') + 1) + refPath;
    out = prefix + RemoveDotSegments(merged) + std::string(refQuery) + std::string(refFragment);
    return true;
}

std::string ResolveManifestUrl(const std::string& manifestUrl, const std::string& value,
                               const TUrlCombine& combine)
{
    const std::string trimmed = Trim(value);
    if (trimmed.empty())
        return {};
    std::string combined;
    // An empty result from the combiner counts as a failure and falls through to the splice.
    if (combine && combine(manifestUrl, trimmed, combined) && !combined.empty())
        return combined;
    const std::string base = Trim(manifestUrl);
    return base.substr(0, base.rfind('/') + 1) + trimmed.substr(trimmed.rfind('/') + 1);
}

bool IsWebUrl(const std::string& url)
{
    const std::string scheme = SchemeOf(TrimView(url));
    return (scheme == "http" || scheme == "https") && TrimView(url).substr(scheme.size() + 1, 2) == "//";
}

bool IsHttpsUrl(const std::string& url)
{
    return IsWebUrl(url) && SchemeOf(TrimView(url)) == "https";
}
