#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A small HTTP/1.0 server on 127.0.0.1 for the Windows tests (Winsock). Each
// connection is served on its own thread by the test's handler; every request
// is recorded as it arrived.
struct TServedRequest {
    std::string Method;
    std::string Path;
    std::string Version; // "HTTP/1.0"
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;

    std::string Header(const std::string& name) const;
};

struct TServedReply {
    int Status = 200;
    std::string Reason = "OK";
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    bool AddContentLength = true;
    // A slow body: Body is sent in pieces of DripBytes with DripDelayMs between them.
    size_t DripBytes = 0;
    unsigned DripDelayMs = 0;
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
