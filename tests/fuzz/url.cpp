// URLs from configuration, manifests and redirects: the request's split
// (ParseCnURL), the full split (TURLResolve), percent-decoding, and the
// encodings of request paths and form fields.
#include "FuzzCheck.h"
#include "base/Text.h"
#include "net/CnURLInfo.h"
#include "net/HttpEncoding.h"
#include "net/URLResolve.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = Bytes(data, size);

    TCnURLInfo info;
    // Only an accepted URL is checked: it must have a host, a port from 1 to 65535, a request path
    // that starts with a slash and contains no bookmark, and a lower-case scheme.
    if (ParseCnURL(text, info)) {
        Require(!info.Host.empty(), "an accepted URL names a host");
        Require(info.PortNumber() >= 1 && info.PortNumber() <= 65535, "an accepted URL has a usable port");
        Require(!info.Path.empty() && info.Path[0] == '/', "the request path starts with a slash");
        Require(info.Path.find('#') == std::string::npos, "the bookmark never goes to the server");
        Require(info.Scheme == AsciiLowerCase(info.Scheme), "the scheme is lower case");
    }

    // TURLResolve splits any input and has no refusal. Its path must stop before the query or the
    // bookmark and must hold no backslash.
    const TURLResolve parts(text);
    Require(parts.Path.empty() || parts.Path[0] == '/', "a path starts with a slash");
    Require(parts.Path.find_first_of("?#\\") == std::string::npos,
            "the path stops before query and bookmark");
    Require(parts.Parameters.find('#') == std::string::npos, "the query stops before the bookmark");
    Require(parts.Document.find('/') == std::string::npos, "the document is the path's last name");

    // Encoded paths are plain printable ASCII; ASCII decodes back to itself.
    const std::string path = EncodeRequestPath(text);
    // Every encoded character must lie strictly between space and DEL, so blanks and control bytes
    // have to be encoded.
    for (const char c : path)
        Require(c > ' ' && c < 0x7F, "an encoded path is printable ASCII");
    // The round trip is required only when the input is entirely ASCII.
    if (!HasNonAscii(text))
        Require(PercentDecode(path) == text, "an ASCII path decodes back to itself");
    const std::string field = EncodePostField(text);
    // A blank may decode back differently, so the round trip is required only for text without
    // blanks.
    Require(field.find_first_of(" &=") == std::string::npos, "an encoded field cannot end the field");
    if (text.find(' ') == std::string_view::npos)
        Require(PercentDecode(field) == text, "a field without blanks decodes back to itself");
    return 0;
}
