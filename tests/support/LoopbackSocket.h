#pragma once

// Winsock pieces shared by the loopback servers of the Windows tests.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

class TWinsock {
public:
    TWinsock()
    {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("WSAStartup failed");
    }
    ~TWinsock() { WSACleanup(); }
    TWinsock(const TWinsock&) = delete;
    TWinsock& operator=(const TWinsock&) = delete;
};

// A listening socket on 127.0.0.1 with a port the system picks; out: that port.
inline SOCKET ListenOnLoopback(uint16_t& port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(s, 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return s;
}

inline bool SendAll(SOCKET s, const char* data, size_t size)
{
    while (size > 0) {
        const int sent = send(s, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Accepts connections on 127.0.0.1 and serves each on a thread of its own until
// destroyed; then the listener closes, clients still connected are cut off and
// every thread is joined. The serving function may return at any time; the
// connection is closed after it. Declare it after everything the serving uses.
class TLoopbackListener {
public:
    using TServe = std::function<void(SOCKET client)>;

    explicit TLoopbackListener(TServe serve) : serve_(std::move(serve))
    {
        listener_ = ListenOnLoopback(port_);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~TLoopbackListener()
    {
        stopping_ = true;
        closesocket(listener_);
        acceptor_.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(lock_);
            // A client that never hung up would hold its thread in recv for ever.
            for (SOCKET s : open_)
                shutdown(s, SD_BOTH);
            threads.swap(connections_);
        }
        for (auto& t : threads)
            t.join();
    }

    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;

    uint16_t Port() const { return port_; }
    // True once the server is going: long transfers stop early.
    bool Stopping() const { return stopping_; }

private:
    void AcceptLoop()
    {
        for (;;) {
            SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return; // closed by the destructor
            std::lock_guard<std::mutex> lock(lock_);
            open_.insert(client);
            connections_.emplace_back([this, client] { Serve(client); });
        }
    }

    void Serve(SOCKET client)
    {
        serve_(client);
        {
            std::lock_guard<std::mutex> lock(lock_);
            open_.erase(client);
        }
        shutdown(client, SD_SEND);
        closesocket(client);
    }

    TServe serve_;
    SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> connections_;
    std::set<SOCKET> open_;
};
