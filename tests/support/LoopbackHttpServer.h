#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A small HTTP/1.0 server on 127.0.0.1 for the Windows tests (Winsock). Each
// connection is served on its own thread by the test's handler; every request
// is recorded as it arrived. The request and reply records are portable, so a
// handler can also answer the native tests' fake transport.
struct TServedRequest {
    std::string Method;
    std::string Path;
    std::string Version; // "HTTP/1.0"
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;

    // The first value of a header (names without regard to case); "" when absent.
    std::string Header(const std::string& name) const
    {
        const auto same = [](const std::string& a, const std::string& b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                       return std::tolower(static_cast<unsigned char>(x)) ==
                              std::tolower(static_cast<unsigned char>(y));
                   });
        };
        for (const auto& [key, value] : Headers) {
            if (same(key, name))
                return value;
        }
        return {};
    }
};

struct TServedReply {
    int Status = 200;
    std::string Reason = "OK";
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    // A large body shared with its server instead of Body, so that each
    // request does not copy it.
    std::shared_ptr<const std::string> SharedBody;
    bool AddContentLength = true;
    // A slow body: Body is sent in pieces of DripBytes with DripDelayMs between them,
    // or, with BytesPerSecond, each piece when the rate says it is due.
    size_t DripBytes = 0;
    unsigned DripDelayMs = 0;
    std::uint64_t BytesPerSecond = 0;
    // A broken connection: it closes after this many body bytes (Content-Length
    // still states the whole body).
    size_t CutAfter = std::string::npos;
    // A silent server: after the headers nothing comes for this long (unless the
    // client goes or the server stops first); then the connection closes.
    unsigned StallMs = 0;

    const std::string& Content() const { return SharedBody ? *SharedBody : Body; }
};

class TLoopbackHttpServer {
public:
    using THandler = std::function<TServedReply(const TServedRequest&)>;

    explicit TLoopbackHttpServer(THandler handler);
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    uint16_t Port() const;
    std::string Url(const std::string& path) const;
    std::vector<TServedRequest> Requests() const;

    // A loopback port that nobody listens on (connections are refused).
    static uint16_t UnusedPort();

    class TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};
