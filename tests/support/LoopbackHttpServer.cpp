#include "support/LoopbackHttpServer.h"

#include "support/LoopbackSocket.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string_view>

namespace {

std::string TrimSpaces(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    const size_t last = s.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

} // namespace

class TLoopbackHttpServer::TImpl {
public:
    explicit TImpl(THandler handler) : handler_(std::move(handler)) {}

    uint16_t Port() const { return listener_.Port(); }

    std::vector<TServedRequest> Requests() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return requests_;
    }

private:
    void Serve(SOCKET client)
    {
        TServedRequest request;
        if (ReadRequest(client, request)) {
            {
                std::lock_guard<std::mutex> lock(lock_);
                requests_.push_back(request);
            }
            Reply(client, request.Method == "HEAD", handler_(request));
        }
    }

    static bool ReadRequest(SOCKET client, TServedRequest& request)
    {
        std::string data;
        char buffer[4096];
        size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const int got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            data.append(buffer, static_cast<size_t>(got));
        }
        const std::string head = data.substr(0, headEnd);
        std::string body = data.substr(headEnd + 4);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const size_t sp1 = requestLine.find(' ');
        const size_t sp2 = requestLine.find(' ', sp1 + 1);
        request.Method = requestLine.substr(0, sp1);
        request.Path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        request.Version = sp2 == std::string::npos ? std::string() : requestLine.substr(sp2 + 1);
        while (lineEnd != std::string::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? lineEnd : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                request.Headers.emplace_back(TrimSpaces(line.substr(0, colon)), TrimSpaces(line.substr(colon + 1)));
        }
        const std::string length = request.Header("Content-Length");
        const size_t wanted = length.empty() ? 0 : std::stoul(length);
        while (body.size() < wanted) {
            const int got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            body.append(buffer, static_cast<size_t>(got));
        }
        request.Body = body.substr(0, wanted);
        return true;
    }

    void Reply(SOCKET client, bool head, const TServedReply& reply)
    {
        std::string text = "HTTP/1.0 " + std::to_string(reply.Status) + " " + reply.Reason + "\r\n";
        for (const auto& [name, value] : reply.Headers)
            text += name + ": " + value + "\r\n";
        if (reply.AddContentLength)
            text += "Content-Length: " + std::to_string(reply.Content().size()) + "\r\n";
        text += "Connection: close\r\n\r\n";
        if (!SendAll(client, text.data(), text.size()) || head)
            return;
        if (reply.StallMs != 0) {
            Stall(client, reply.StallMs);
            return;
        }
        const std::string_view body = std::string_view(reply.Content()).substr(0, reply.CutAfter);
        if (reply.DripBytes == 0) {
            SendAll(client, body.data(), body.size());
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        for (size_t pos = 0; pos < body.size() && !listener_.Stopping(); pos += reply.DripBytes) {
            const size_t piece = std::min(reply.DripBytes, body.size() - pos);
            if (!SendAll(client, body.data() + pos, piece))
                return;
            if (reply.BytesPerSecond == 0) {
                Sleep(reply.DripDelayMs);
                continue;
            }
            // Kept to a schedule from the first byte, so late wake-ups do not add up.
            const auto due =
                start + std::chrono::microseconds((pos + piece) * 1000000 / reply.BytesPerSecond);
            const auto early =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            if (early.count() > 0)
                Sleep(static_cast<DWORD>(early.count()));
        }
    }

    // Silence until the client hangs up, the server stops or the time is over.
    void Stall(SOCKET client, unsigned ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!listener_.Stopping() && std::chrono::steady_clock::now() < end) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(client, &readable);
            timeval wait = {0, 50 * 1000};
            const int ready = select(0, &readable, nullptr, nullptr, &wait);
            char byte;
            if (ready < 0 || (ready > 0 && recv(client, &byte, 1, 0) <= 0))
                return;
        }
    }

    TWinsock winsock_;
    THandler handler_;
    mutable std::mutex lock_;
    std::vector<TServedRequest> requests_;
    TLoopbackListener listener_{[this](SOCKET client) { Serve(client); }};
};

TLoopbackHttpServer::TLoopbackHttpServer(THandler handler) : impl_(std::make_unique<TImpl>(std::move(handler))) {}

TLoopbackHttpServer::~TLoopbackHttpServer() = default;

uint16_t TLoopbackHttpServer::Port() const { return impl_->Port(); }

std::string TLoopbackHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

std::vector<TServedRequest> TLoopbackHttpServer::Requests() const { return impl_->Requests(); }

uint16_t TLoopbackHttpServer::UnusedPort()
{
    TWinsock winsock;
    uint16_t port = 0;
    SOCKET s = ListenOnLoopback(port);
    closesocket(s);
    return port;
}
