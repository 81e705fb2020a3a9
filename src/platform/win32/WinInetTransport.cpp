#include "platform/win32/WinInetTransport.h"

#include "platform/win32/InternetHandle.h"
#include "platform/win32/WinText.h"

#include "platform/win32/WinInetApi.h"

#include <urlmon.h>

#include <atomic>
#include <cwchar>
#include <mutex>

namespace {

class TWinInetTransport : public THttpTransport {
public:
    // Close knows which handles a Cancel has closed already.
    ~TWinInetTransport() override { Close(); }

    std::string DefaultUserAgent() override { return SystemUserAgent(); }
    std::string ToAnsi(std::string_view utf8) override { return Utf8ToAnsi(utf8); }

    bool OpenSession(const THttpSessionOptions& options, bool& decoding) override
    {
        Close();
        if (cancelled_)
            return Cancelled();
        DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
        std::wstring proxy;
        if (options.AccessType == TInetAccessType::Direct) {
            access = INTERNET_OPEN_TYPE_DIRECT;
        } else if (options.AccessType == TInetAccessType::Proxy) {
            access = INTERNET_OPEN_TYPE_PROXY;
            proxy = Widen(options.Proxy);
        }
        if (!Keep(session_, WinInet::InternetOpenW(Widen(options.UserAgent).c_str(), access,
                                                   proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0)))
            return Failed();
        SetNumber(session_.Get(), INTERNET_OPTION_CONNECT_TIMEOUT, options.ConnectTimeout);
        SetNumber(session_.Get(), INTERNET_OPTION_SEND_TIMEOUT, options.SendTimeout);
        SetNumber(session_.Get(), INTERNET_OPTION_RECEIVE_TIMEOUT, options.ReceiveTimeout);
        wholeBlocks_ = options.WholeBlocks;
        sendTimeout_ = options.SendTimeout;
        receiveTimeout_ = options.ReceiveTimeout;
        DWORD retries = options.ConnectRetries;
        WinInet::InternetSetOptionW(session_.Get(), INTERNET_OPTION_CONNECT_RETRIES, &retries,
                                    sizeof retries);
        decoding = false;
        if (options.Decoding) {
            BOOL on = TRUE;
            decoding = WinInet::InternetSetOptionW(session_.Get(), INTERNET_OPTION_HTTP_DECODING, &on,
                                                   sizeof on) != FALSE;
        }
        proxyUser_ = options.AccessType == TInetAccessType::Proxy ? Widen(options.ProxyUser) : std::wstring();
        proxyPassword_ =
            options.AccessType == TInetAccessType::Proxy ? Widen(options.ProxyPassword) : std::wstring();
        return true;
    }

    bool Send(const THttpOutgoing& request) override
    {
        if (cancelled_)
            return Cancelled();
        const std::wstring user = Widen(request.User);
        const std::wstring password = Widen(request.Password);
        if (!Keep(connection_, WinInet::InternetConnectW(session_.Get(), Widen(request.Host).c_str(),
                                                         request.Port, user.empty() ? nullptr : user.c_str(),
                                                         password.empty() ? nullptr : password.c_str(),
                                                         INTERNET_SERVICE_HTTP, 0, 0)))
            return Failed();
        if (!proxyUser_.empty()) {
            WinInet::InternetSetOptionW(connection_.Get(), INTERNET_OPTION_PROXY_USERNAME, proxyUser_.data(),
                                        static_cast<DWORD>(proxyUser_.size()));
            WinInet::InternetSetOptionW(connection_.Get(), INTERNET_OPTION_PROXY_PASSWORD,
                                        proxyPassword_.data(), static_cast<DWORD>(proxyPassword_.size()));
        }
        // Certificate checks stay on for https: no INTERNET_FLAG_IGNORE_CERT_* here.
        DWORD flags = 0;
        if (request.NoCache)
            flags |= INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
        if (request.Secure)
            flags |= INTERNET_FLAG_SECURE;
        if (request.NoCookies)
            flags |= INTERNET_FLAG_NO_COOKIES;
        const std::wstring referrer = Widen(request.Referrer);
        if (!Keep(request_, WinInet::HttpOpenRequestW(connection_.Get(), Widen(request.Verb).c_str(),
                                                      Widen(request.Path).c_str(), L"HTTP/1.0",
                                                      referrer.empty() ? nullptr : referrer.c_str(), nullptr,
                                                      flags, 0)))
            return Failed();
        // The request carries the time-outs itself: wine does not hand the
        // session's on to its requests, and there the receive time-out is the
        // only thing that ends a read stalled on a silent server (closing the
        // handle from another thread does not).
        SetNumber(request_.Get(), INTERNET_OPTION_SEND_TIMEOUT, sendTimeout_);
        SetNumber(request_.Get(), INTERNET_OPTION_RECEIVE_TIMEOUT, receiveTimeout_);
        for (const auto& line : request.Headers) {
            const std::wstring wide = Widen(line);
            if (!WinInet::HttpAddRequestHeadersW(request_.Get(), wide.c_str(),
                                                 static_cast<DWORD>(wide.size()),
                                                 HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
                return Failed();
        }
        void* body = request.Body.empty() ? nullptr : const_cast<char*>(request.Body.data());
        if (!WinInet::HttpSendRequestW(request_.Get(), nullptr, 0, body,
                                       static_cast<DWORD>(request.Body.size())))
            return Failed();
        return true;
    }

    std::string SentHeaders() override
    {
        std::string headers;
        QueryText(HTTP_QUERY_RAW_HEADERS_CRLF | HTTP_QUERY_FLAG_REQUEST_HEADERS, headers);
        return headers;
    }

    bool ResponseHeaders(std::string& raw) override { return QueryText(HTTP_QUERY_RAW_HEADERS_CRLF, raw); }

    bool StatusCode(uint32_t& code) override
    {
        DWORD value = 0, size = sizeof value;
        if (!WinInet::HttpQueryInfoW(request_.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &value,
                                     &size, nullptr))
            return Failed();
        code = value;
        return true;
    }

    std::string FinalUrl() override
    {
        std::wstring url(INTERNET_MAX_URL_LENGTH + 1, L'\0');
        DWORD size = static_cast<DWORD>(url.size() * sizeof(wchar_t));
        if (!WinInet::InternetQueryOptionW(request_.Get(), INTERNET_OPTION_URL, url.data(), &size))
            return {};
        url.resize(wcsnlen(url.c_str(), url.size()));
        return Narrow(url);
    }

    bool Read(std::string& block) override
    {
        block.clear();
        if (cancelled_)
            return Cancelled();
        if (ftpFile_ || wholeBlocks_) {
            // Asking what is available does not work on ftp files everywhere; a
            // read returns once its block is full or the file ends, so a small
            // block keeps an abort prompt on a slow line. Whole blocks spare the
            // calls that cost most (under wine a query yields 8 KiB at a time).
            const DWORD size = ftpFile_ ? kFtpBlock : kBlock;
            block.resize(size);
            DWORD got = 0;
            if (!WinInet::InternetReadFile(request_.Get(), block.data(), size, &got))
                return Failed();
            block.resize(got);
            return true;
        }
        DWORD available = 0;
        if (!WinInet::InternetQueryDataAvailable(request_.Get(), &available, 0, 0))
            return Failed();
        if (available == 0)
            return true;
        // No more than is there: a blocking read would wait for the rest, and an
        // abort is only seen between blocks.
        block.resize(available < kBlock ? available : kBlock);
        DWORD got = 0;
        if (!WinInet::InternetReadFile(request_.Get(), block.data(), static_cast<DWORD>(block.size()), &got))
            return Failed();
        block.resize(got);
        return true;
    }

    bool FtpLogin(const TFtpLogin& login) override
    {
        // WinINet logs in as anonymous when given no user name, and refuses a
        // password without one.
        const std::wstring user = Widen(login.User);
        const std::wstring password = Widen(login.Password);
        if (!Keep(connection_, WinInet::InternetConnectW(session_.Get(), Widen(login.Host).c_str(),
                                                         login.Port, user.empty() ? nullptr : user.c_str(),
                                                         user.empty() ? nullptr : password.c_str(),
                                                         INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0)))
            return Failed(ERROR_INTERNET_LOGIN_FAILURE);
        ftpReload_ = login.NoCache;
        return true;
    }

    bool FtpFileSize(const std::string& path, int64_t& size) override
    {
        WIN32_FIND_DATAW found = {};
        const DWORD flags = ftpReload_ ? INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE : 0;
        TInternetHandle find(
            WinInet::FtpFindFirstFileW(connection_.Get(), Widen(path).c_str(), &found, flags, 0));
        // An empty listing may leave no error code behind: it means nothing was found.
        if (!find)
            return Failed(ERROR_NO_MORE_FILES);
        // One find at a time per connection: it must be closed before the file is opened.
        find.Reset();
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            error_ = ERROR_FILE_NOT_FOUND;
            return false;
        }
        size = static_cast<int64_t>((static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
        return true;
    }

    bool FtpOpenDownload(const std::string& path) override
    {
        const DWORD flags = FTP_TRANSFER_TYPE_BINARY | (ftpReload_ ? INTERNET_FLAG_RELOAD : 0);
        if (!Keep(request_,
                  WinInet::FtpOpenFileW(connection_.Get(), Widen(path).c_str(), GENERIC_READ, flags, 0)))
            return Failed(ERROR_INTERNET_EXTENDED_ERROR);
        ftpFile_ = true;
        return true;
    }

    void Close() override
    {
        ftpFile_ = false;
        std::lock_guard<std::mutex> lock(handlesLock_);
        for (TInternetHandle* handle : {&request_, &connection_, &session_}) {
            if (cancelled_)
                handle->Release(); // Cancel closed it
            else
                handle->Reset();
        }
    }

    // The handles are closed but stay recorded: the working thread may be
    // reading them this moment, and only it changes them.
    void Cancel() override
    {
        std::lock_guard<std::mutex> lock(handlesLock_);
        if (cancelled_)
            return;
        cancelled_ = true;
        for (TInternetHandle* handle : {&request_, &connection_, &session_}) {
            if (*handle)
                WinInet::InternetCloseHandle(handle->Get());
        }
    }

    uint32_t ErrorCode() const override { return error_; }

private:
    static constexpr DWORD kBlock = 64 * 1024;
    static constexpr DWORD kFtpBlock = 16 * 1024;

    // fallback: the code to report when the failed call left none.
    bool Failed(DWORD fallback = 0)
    {
        error_ = GetLastError();
        if (error_ == 0)
            error_ = fallback;
        return false;
    }

    bool Cancelled()
    {
        error_ = ERROR_INTERNET_OPERATION_CANCELLED;
        return false;
    }

    // Takes a new handle into its owner (true), unless it failed or the
    // transport was cancelled meanwhile (then it is closed at once). The
    // failed call's error code survives.
    bool Keep(TInternetHandle& owner, HINTERNET handle)
    {
        const DWORD error = GetLastError();
        std::lock_guard<std::mutex> lock(handlesLock_);
        if (cancelled_) {
            if (handle)
                WinInet::InternetCloseHandle(handle);
            SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
            return false;
        }
        owner.Reset(handle);
        SetLastError(error);
        return handle != nullptr;
    }

    static void SetNumber(HINTERNET handle, DWORD option, uint32_t value)
    {
        if (value == 0)
            return; // the system's default
        DWORD number = value;
        WinInet::InternetSetOptionW(handle, option, &number, sizeof number);
    }

    // A text header query; the buffer starts at 4096 characters and grows once
    // to the size WinINet asks for.
    bool QueryText(DWORD what, std::string& text)
    {
        std::wstring buffer(4096, L'\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
            if (WinInet::HttpQueryInfoW(request_.Get(), what, buffer.data(), &size, nullptr)) {
                buffer.resize(size / sizeof(wchar_t));
                text = Narrow(buffer);
                return true;
            }
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                break;
            buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
        }
        return Failed();
    }

    // Changed only by the working thread, under handlesLock_, which Cancel takes too.
    std::mutex handlesLock_;
    std::atomic<bool> cancelled_{false};
    TInternetHandle session_;
    TInternetHandle connection_;
    TInternetHandle request_;
    uint32_t sendTimeout_ = 0;
    uint32_t receiveTimeout_ = 0;
    std::wstring proxyUser_;
    std::wstring proxyPassword_;
    DWORD error_ = 0;
    bool ftpReload_ = true;
    bool wholeBlocks_ = false;
    bool ftpFile_ = false; // request_ is an ftp file
};

} // namespace

std::unique_ptr<THttpTransport> MakeWinInetTransport()
{
    return std::make_unique<TWinInetTransport>();
}

std::string SystemUserAgent()
{
    char agent[1024] = {};
    DWORD size = sizeof agent;
    if (WinInet::ObtainUserAgentString(0, agent, &size) != S_OK)
        return {};
    agent[sizeof agent - 1] = '\0';
    return AnsiToUtf8(agent);
}
