#include "net/CnInet.h"

#include "net/UrlText.h"

TCnInet::TCnInet(std::unique_ptr<THttpTransport> transport) : transport_(std::move(transport))
{
    UserAgent = Trim(transport_->DefaultUserAgent());
}

TCnInet::~TCnInet() = default;

THttpSessionOptions TCnInet::SessionOptions() const
{
    THttpSessionOptions options;
    options.UserAgent = UserAgent;
    options.AccessType = AccessType;
    options.Proxy = Proxy;
    options.ProxyUser = ProxyUser;
    options.ProxyPassword = ProxyPassword;
    options.ConnectTimeout = ConnectTimeout;
    options.SendTimeout = SendTimeout;
    options.ReceiveTimeout = ReceiveTimeout;
    options.ConnectRetries = ConnectRetries;
    options.Decoding = Decoding;
    options.WholeBlocks = WholeBlocks;
    return options;
}

void TCnInet::BeginRequest()
{
    aborted_ = false;
    Failed = false;
    ErrorCode = 0;
    LastError.clear();
}

bool TCnInet::TransportFailed(const char* stage)
{
    ErrorCode = transport_->ErrorCode();
    LastError = std::string(stage) + " failed (error " + std::to_string(ErrorCode) + ")";
    return false;
}

bool TCnInet::Fail(std::string reason)
{
    LastError = std::move(reason);
    return false;
}
