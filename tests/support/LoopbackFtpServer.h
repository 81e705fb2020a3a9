#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A small FTP server on 127.0.0.1 for the Windows tests (Winsock): one account,
// files held in memory under paths from its root (the login folder), passive
// data connections only. Each control connection is served on a thread of its
// own; every command line is recorded as it arrived.
class TLoopbackFtpServer {
public:
    TLoopbackFtpServer(std::string user, std::string password);
    ~TLoopbackFtpServer();
    TLoopbackFtpServer(const TLoopbackFtpServer&) = delete;
    TLoopbackFtpServer& operator=(const TLoopbackFtpServer&) = delete;

    // path: "pub/big.bin"; its folders exist from then on. A slow file is sent
    // in pieces of dripBytes with dripDelayMs between them.
    void AddFile(const std::string& path, std::string data, size_t dripBytes = 0, unsigned dripDelayMs = 0);

    uint16_t Port() const;
    // "ftp://user:password@127.0.0.1:port/path"; the login part only when given.
    std::string Url(const std::string& path, const std::string& user = {},
                    const std::string& password = {}) const;
    std::vector<std::string> Commands() const;

    class TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};
