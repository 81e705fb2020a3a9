#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The seam under the HTTP client: one exchange at a time, opened, sent (or, for
// ftp, logged in and looked up), read and closed by the client. WinINet on
// Windows; tests use a scripted fake.

enum class TInetAccessType { Preconfigured, Direct, Proxy };

struct THttpSessionOptions {
    std::string UserAgent;
    TInetAccessType AccessType = TInetAccessType::Preconfigured;
    std::string Proxy; // for TInetAccessType::Proxy
    std::string ProxyUser;
    std::string ProxyPassword;
    uint32_t ConnectTimeout = 0; // milliseconds; 0 keeps the system's default
    uint32_t SendTimeout = 0;
    uint32_t ReceiveTimeout = 0;
    uint32_t ConnectRetries = 0;
    bool Decoding = true; // ask for automatic content decoding
    // Reads fill whole blocks, waiting for them where the system does (WinINet
    // on Windows): far fewer calls for a large body, but an abort checked
    // between blocks waits longer on a slow line. Otherwise a read takes only
    // what has arrived.
    bool WholeBlocks = false;
};

struct THttpOutgoing {
    bool Secure = false; // https, with the server's certificate validated
    std::string Host; // bare address, an IPv6 literal without brackets
    uint16_t Port = 80;
    std::string User;
    std::string Password;
    std::string Verb; // "GET", "POST" or "HEAD"
    std::string Path; // exactly as it goes on the request line
    std::string Referrer;
    bool NoCache = true; // reload, and keep the answer out of the cache
    bool NoCookies = false; // the caller sends its own "Cookie" header
    std::vector<std::string> Headers; // "Name: value"; each replaces one the transport adds itself
    std::string Body; // bytes
};

struct TFtpLogin {
    std::string Host; // bare address
    uint16_t Port = 21;
    std::string User; // empty: anonymous
    std::string Password;
    bool NoCache = true; // listings and files fetched afresh
};

class THttpTransport {
public:
    virtual ~THttpTransport() = default;

    // The system browser's user agent, as the system reports it.
    virtual std::string DefaultUserAgent() = 0;
    // UTF-8 text in the system ANSI code page.
    virtual std::string ToAnsi(std::string_view utf8) = 0;

    // out: decoding, whether automatic content decoding was granted.
    virtual bool OpenSession(const THttpSessionOptions& options, bool& decoding) = 0;
    // Connects, opens the request (HTTP/1.0), adds the headers and sends the body.
    virtual bool Send(const THttpOutgoing& request) = 0;
    // The request's headers as they went out, CRLF-separated.
    virtual std::string SentHeaders() = 0;
    // The response's raw headers, status line first, CRLF-separated.
    virtual bool ResponseHeaders(std::string& raw) = 0;
    virtual bool StatusCode(uint32_t& code) = 0;
    // The URL that finally answered, after redirects.
    virtual std::string FinalUrl() = 0;
    // The next block of the body (or of the opened ftp file); an empty block at its end.
    virtual bool Read(std::string& block) = 0;

    // ftp, in place of Send: connects and logs in (passive mode).
    virtual bool FtpLogin(const TFtpLogin& login) = 0;
    // out: the size of the file, from a listing of it; a folder is no file.
    // path: as the server names it, relative to the login folder.
    virtual bool FtpFileSize(const std::string& path, int64_t& size) = 0;
    // Opens the file for a binary download; Read then yields its blocks.
    virtual bool FtpOpenDownload(const std::string& path) = 0;
    // Closes request, connection and session; safe to call at any stage.
    virtual void Close() = 0;
    // The one call allowed from another thread: ends the exchange at once, a
    // call blocked in the system included where the system allows it; every
    // later call of this transport fails. Safe at any stage.
    virtual void Cancel() = 0;
    // The system error code of the last failed call.
    virtual uint32_t ErrorCode() const = 0;
};
