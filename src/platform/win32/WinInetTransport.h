#pragma once

#include "platform/HttpTransport.h"

#include <memory>
#include <string>

// The HTTP client's transport on Windows: a WinINet session per request.
std::unique_ptr<THttpTransport> MakeWinInetTransport();

// The system browser's user agent from the URL moniker, empty when it has none.
std::string SystemUserAgent();
