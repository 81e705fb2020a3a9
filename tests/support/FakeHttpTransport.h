#pragma once

#include "platform/HttpTransport.h"
#include "support/LoopbackHttpServer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iconv.h>
#include <map>
#include <mutex>
#include <stdexcept>

// A scripted transport for native tests: it records what the client asked for
// and answers with the headers and body blocks the test set up. Text goes to
// the ANSI code page through glibc's iconv, as code page 936 (the Chinese
// Windows the program targets). Instead of the fixed script a Server may answer
// each request as the loopback server of the Windows tests would send it;
// Cancel may come from another thread, as with WinINet.
class TFakeHttpTransport : public THttpTransport {
public:
    // The script.
    std::string UserAgent = "  Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)  ";
    bool GrantDecoding = true;
    std::string RawHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    std::vector<std::string> Blocks;
    std::string Final; // the final URL; empty: the URL asked for
    uint32_t FailSession = 0; // error code, 0 = succeed
    uint32_t FailSend = 0;
    uint32_t FailRead = 0; // fails after the blocks
    std::function<void(size_t index)> BeforeBlock; // runs before block index is handed out
    // Answers each request in place of RawHeaders and Blocks: the body comes in
    // 64 KiB blocks (DripBytes pieces when set), a cut-off body ends cleanly
    // where it breaks (as WinINet reports it), and a stall blocks the read until
    // Cancel (error 12017), the receive time-out (12002) or the stall's end.
    std::function<TServedReply(const TServedRequest&)> Server;
    // false: Cancel does not wake a stalled read, only the receive time-out
    // does (wine's WinINet); the calls after it fail all the same.
    bool CancelWakesStall = true;

    // The ftp server: its files by path, the one account it lets in (an empty
    // user is anonymous), the pieces its data connection delivers, and where
    // that connection breaks off.
    std::map<std::string, std::string> FtpFiles;
    std::string FtpUser;
    std::string FtpPassword;
    size_t FtpPiece = 4;
    size_t FtpBreakAfter = std::string::npos;

    // What it saw.
    THttpSessionOptions Session;
    THttpOutgoing Sent;
    int Sessions = 0;
    int Closes = 0;
    bool Open = false;
    TFtpLogin FtpLoginSeen;
    std::vector<std::string> FtpCommands; // "LOGIN", "LIST path", "RETR path"

    std::string DefaultUserAgent() override { return UserAgent; }

    std::string ToAnsi(std::string_view utf8) override
    {
        iconv_t cd = iconv_open("CP936", "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv lacks CP936");
        std::string in(utf8), out(in.size() * 2 + 4, '\0');
        char* src = in.data();
        char* dst = out.data();
        size_t inLeft = in.size(), outLeft = out.size();
        while (inLeft > 0) {
            if (iconv(cd, &src, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
                if (errno != EILSEQ)
                    break;
                *dst++ = '?'; // what the system's conversion puts for an unmappable character
                --outLeft;
                ++src;
                --inLeft;
            }
        }
        iconv_close(cd);
        out.resize(out.size() - outLeft);
        return out;
    }

    bool OpenSession(const THttpSessionOptions& options, bool& decoding) override
    {
        Session = options;
        ++Sessions;
        if (FailSession != 0)
            return Fails(FailSession);
        Open = true;
        decoding = options.Decoding && GrantDecoding;
        return true;
    }

    bool Send(const THttpOutgoing& request) override
    {
        Sent = request;
        if (cancelled_)
            return Fails(kCancelledError);
        if (FailSend != 0)
            return Fails(FailSend);
        if (Server)
            Answer(request);
        return true;
    }

    std::string SentHeaders() override
    {
        std::string head = Sent.Verb + " " + Sent.Path + " HTTP/1.0\r\n";
        for (const auto& line : Sent.Headers)
            head += line + "\r\n";
        return head + "\r\n";
    }

    bool ResponseHeaders(std::string& raw) override
    {
        raw = RawHeaders;
        return true;
    }

    bool StatusCode(uint32_t& code) override
    {
        code = 200;
        return true;
    }

    std::string FinalUrl() override { return Final.empty() ? "http://" + Sent.Host + Sent.Path : Final; }

    bool Read(std::string& block) override
    {
        if (cancelled_)
            return Fails(kCancelledError);
        if (next_ < Blocks.size()) {
            if (BeforeBlock)
                BeforeBlock(next_);
            block = Blocks[next_++];
            return true;
        }
        if (FailRead != 0)
            return Fails(FailRead);
        if (stallMs_ != 0)
            return Stall(block);
        block.clear();
        return true;
    }

    bool FtpLogin(const TFtpLogin& login) override
    {
        FtpLoginSeen = login;
        FtpCommands.push_back("LOGIN");
        if (login.User != FtpUser || login.Password != FtpPassword)
            return Fails(12015); // ERROR_INTERNET_LOGIN_FAILURE
        loggedIn_ = true;
        return true;
    }

    bool FtpFileSize(const std::string& path, int64_t& size) override
    {
        FtpCommands.push_back("LIST " + path);
        const auto file = FtpFiles.find(path);
        if (!loggedIn_ || file == FtpFiles.end())
            return Fails(18); // ERROR_NO_MORE_FILES: the listing named nothing
        size = static_cast<int64_t>(file->second.size());
        return true;
    }

    bool FtpOpenDownload(const std::string& path) override
    {
        FtpCommands.push_back("RETR " + path);
        const auto file = FtpFiles.find(path);
        if (!loggedIn_ || file == FtpFiles.end())
            return Fails(12003); // ERROR_INTERNET_EXTENDED_ERROR: 550 from the server
        const std::string data = file->second.substr(0, FtpBreakAfter);
        Blocks.clear();
        for (size_t pos = 0; pos < data.size(); pos += FtpPiece)
            Blocks.push_back(data.substr(pos, FtpPiece));
        return true;
    }

    void Close() override
    {
        ++Closes;
        Open = false;
        loggedIn_ = false;
        next_ = 0;
    }

    void Cancel() override
    {
        std::lock_guard<std::mutex> lock(cancelLock_);
        cancelled_ = true;
        cancelSignal_.notify_all();
    }

    uint32_t ErrorCode() const override { return error_; }

private:
    static constexpr uint32_t kCancelledError = 12017; // ERROR_INTERNET_OPERATION_CANCELLED
    static constexpr uint32_t kTimeoutError = 12002; // ERROR_INTERNET_TIMEOUT

    void Answer(const THttpOutgoing& request)
    {
        TServedRequest served;
        served.Method = request.Verb;
        served.Path = request.Path;
        served.Version = "HTTP/1.0";
        for (const auto& line : request.Headers) {
            const size_t colon = line.find(':');
            const size_t value = line.find_first_not_of(' ', colon + 1);
            served.Headers.emplace_back(line.substr(0, colon),
                                        value == std::string::npos ? std::string() : line.substr(value));
        }
        served.Body = request.Body;
        const TServedReply reply = Server(served);
        RawHeaders = "HTTP/1.0 " + std::to_string(reply.Status) + " " + reply.Reason + "\r\n";
        for (const auto& [name, value] : reply.Headers)
            RawHeaders += name + ": " + value + "\r\n";
        if (reply.AddContentLength)
            RawHeaders += "Content-Length: " + std::to_string(reply.Content().size()) + "\r\n";
        RawHeaders += "\r\n";
        Blocks.clear();
        next_ = 0;
        stallMs_ = request.Verb == "HEAD" ? 0 : reply.StallMs;
        if (request.Verb == "HEAD" || stallMs_ != 0)
            return;
        const std::string body = reply.Content().substr(0, reply.CutAfter);
        const size_t piece = reply.DripBytes != 0 ? reply.DripBytes : 64 * 1024;
        for (size_t pos = 0; pos < body.size(); pos += piece)
            Blocks.push_back(body.substr(pos, piece));
    }

    bool Stall(std::string& block)
    {
        const uint32_t timeout = Session.ReceiveTimeout;
        const bool timesOut = timeout != 0 && timeout <= stallMs_;
        std::unique_lock<std::mutex> lock(cancelLock_);
        cancelSignal_.wait_for(lock, std::chrono::milliseconds(timesOut ? timeout : stallMs_),
                               [this] { return cancelled_ && CancelWakesStall; });
        if (cancelled_ && CancelWakesStall)
            return Fails(kCancelledError);
        if (timesOut)
            return Fails(kTimeoutError);
        stallMs_ = 0;
        block.clear();
        return true;
    }

    bool Fails(uint32_t code)
    {
        error_ = code;
        return false;
    }

    size_t next_ = 0;
    bool loggedIn_ = false;
    uint32_t error_ = 0;
    uint32_t stallMs_ = 0;
    std::mutex cancelLock_;
    std::condition_variable cancelSignal_;
    std::atomic<bool> cancelled_{false};
};
