#pragma once

#include "platform/HttpTransport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TResponseHeader;

// What every internet client shares: session settings, the abort flag, the
// failure record and the events. Abort and Cancel are the only calls allowed from
// another thread.
class TCnInet {
public:
    explicit TCnInet(std::unique_ptr<THttpTransport> transport);
    virtual ~TCnInet();
    TCnInet(const TCnInet&) = delete;
    TCnInet& operator=(const TCnInet&) = delete;

    void Abort() { aborted_ = true; }
    // Aborts, and ends at once a call that is blocked in the system where the
    // transport can (WinINet: by closing the request's handles). The request
    // under way and any later one fail.
    void Cancel()
    {
        aborted_ = true;
        transport_->Cancel();
    }
    bool Aborted() const { return aborted_; }

    std::string UserAgent; // the system browser's, trimmed
    TInetAccessType AccessType = TInetAccessType::Preconfigured;
    std::string Proxy;
    std::string ProxyUser;
    std::string ProxyPassword;
    uint32_t ConnectTimeout = 0; // milliseconds, 0 = system default
    uint32_t SendTimeout = 0;
    uint32_t ReceiveTimeout = 0;
    uint32_t ConnectRetries = 0;
    bool Decoding = true;
    bool WholeBlocks = false; // THttpSessionOptions::WholeBlocks
    bool NoCache = true;

    // Set at the end of every request: it did not complete (aborted included).
    bool Failed = false;
    uint32_t ErrorCode = 0; // system error code of the failure, 0 when none
    std::string LastError;

    // in: total expected (-1 unknown), bytes so far; out: abort.
    std::function<void(int64_t total, int64_t done, bool& abort)> OnProgress;
    // out: refuse, to stop before the body is read.
    std::function<void(const TResponseHeader& header, bool& refuse)> OnHeadersReceived;
    std::function<void()> OnCompleted;

protected:
    THttpSessionOptions SessionOptions() const;
    void BeginRequest();
    // Records a failure of the transport; always false.
    bool TransportFailed(const char* stage);
    // Records a failure of our own; always false.
    bool Fail(std::string reason);

    std::unique_ptr<THttpTransport> transport_;
    std::atomic<bool> aborted_{false};
};
