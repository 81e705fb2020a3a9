/*
 * Forwards each WinInet call, and URL Moniker's user-agent query, to the function of the same name
 * in the system folder's copy of the library. Each wrapper looks its function up once and keeps
 * the pointer in a function-local static. When the lookup yields no function, the wrapper sets
 * ERROR_PROC_NOT_FOUND and returns that API's own failure value (a null handle or FALSE), so
 * callers check results as with a direct import. All wrappers of one library share a single load
 * of it.
 */
#include "platform/win32/WinInetApi.h"

#include "platform/win32/DynamicLibrary.h"
#include "platform/win32/WinFileSystem.h"

#include <urlmon.h>

namespace {

// Loaded once and kept to the end of the process, as a load-time import
// would be: worker threads may still be inside a call while the program exits.
const TDynamicLibrary& SystemLibrary(const char* name)
{
    auto* library = new TDynamicLibrary;
    // The library is named by its full path under SystemDir, so the file is taken from the system
    // folder and not found by searching.
    library->Load(SystemDir() + "\\" + name);
    return *library;
}

const TDynamicLibrary& WinInetLibrary()
{
    // A function-local static is initialised once even when several threads make their first call
    // together, so wininet.dll is loaded a single time.
    static const TDynamicLibrary& library = SystemLibrary("wininet.dll");
    return library;
}

const TDynamicLibrary& UrlMonLibrary()
{
    // urlmon.dll is kept apart from wininet.dll, so it is loaded only when ObtainUserAgentString
    // is first called.
    static const TDynamicLibrary& library = SystemLibrary("urlmon.dll");
    return library;
}

// The error code is set so that a caller reading GetLastError after a failed call sees why. For
// example, InternetOpenW returns nullptr and the code reads ERROR_PROC_NOT_FOUND.
template <typename R> R Missing(R failure)
{
    SetLastError(ERROR_PROC_NOT_FOUND);
    return failure;
}

} // namespace

// Each function is looked up once, the first time it is called.
#define VELTRA_WININET(name) static const auto function = WinInetLibrary().Function<decltype(&::name)>(#name)

namespace WinInet {

HINTERNET InternetOpenW(LPCWSTR agent, DWORD access, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags)
{
    // The macro declares `function`. A lookup that found nothing stays null for the rest of the
    // process; it is not retried on later calls.
    VELTRA_WININET(InternetOpenW);
    return function ? function(agent, access, proxy, proxyBypass, flags) : Missing<HINTERNET>(nullptr);
}

HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context)
{
    VELTRA_WININET(InternetConnectW);
    return function ? function(session, server, port, user, password, service, flags, context)
                    : Missing<HINTERNET>(nullptr);
}

HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength, DWORD flags,
                           DWORD_PTR context)
{
    VELTRA_WININET(InternetOpenUrlW);
    return function ? function(session, url, headers, headersLength, flags, context)
                    : Missing<HINTERNET>(nullptr);
}

HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR object, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context)
{
    VELTRA_WININET(HttpOpenRequestW);
    return function ? function(connection, verb, object, version, referrer, acceptTypes, flags, context)
                    : Missing<HINTERNET>(nullptr);
}

BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers)
{
    VELTRA_WININET(HttpAddRequestHeadersW);
    return function ? function(request, headers, length, modifiers) : Missing<BOOL>(FALSE);
}

BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID body, DWORD bodyLength)
{
    VELTRA_WININET(HttpSendRequestW);
    return function ? function(request, headers, headersLength, body, bodyLength) : Missing<BOOL>(FALSE);
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD level, LPVOID buffer, LPDWORD length, LPDWORD index)
{
    VELTRA_WININET(HttpQueryInfoW);
    return function ? function(request, level, buffer, length, index) : Missing<BOOL>(FALSE);
}

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length)
{
    VELTRA_WININET(InternetSetOptionW);
    return function ? function(handle, option, buffer, length) : Missing<BOOL>(FALSE);
}

BOOL InternetQueryOptionW(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length)
{
    VELTRA_WININET(InternetQueryOptionW);
    return function ? function(handle, option, buffer, length) : Missing<BOOL>(FALSE);
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read)
{
    VELTRA_WININET(InternetReadFile);
    return function ? function(file, buffer, toRead, read) : Missing<BOOL>(FALSE);
}

BOOL InternetQueryDataAvailable(HINTERNET file, LPDWORD available, DWORD flags, DWORD_PTR context)
{
    VELTRA_WININET(InternetQueryDataAvailable);
    return function ? function(file, available, flags, context) : Missing<BOOL>(FALSE);
}

HINTERNET FtpFindFirstFileW(HINTERNET connection, LPCWSTR pattern, LPWIN32_FIND_DATAW found, DWORD flags,
                            DWORD_PTR context)
{
    VELTRA_WININET(FtpFindFirstFileW);
    return function ? function(connection, pattern, found, flags, context) : Missing<HINTERNET>(nullptr);
}

HINTERNET FtpOpenFileW(HINTERNET connection, LPCWSTR file, DWORD access, DWORD flags, DWORD_PTR context)
{
    VELTRA_WININET(FtpOpenFileW);
    return function ? function(connection, file, access, flags, context) : Missing<HINTERNET>(nullptr);
}

BOOL InternetCloseHandle(HINTERNET handle)
{
    VELTRA_WININET(InternetCloseHandle);
    // Cancel in the transport calls this from another thread while the working thread may still be
    // inside another wrapper. The static lookup makes that concurrent use fine.
    return function ? function(handle) : Missing<BOOL>(FALSE);
}

BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved)
{
    VELTRA_WININET(InternetGetConnectedState);
    return function ? function(flags, reserved) : Missing<BOOL>(FALSE);
}

BOOL InternetCombineUrlW(LPCWSTR base, LPCWSTR relative, LPWSTR buffer, LPDWORD length, DWORD flags)
{
    VELTRA_WININET(InternetCombineUrlW);
    return function ? function(base, relative, buffer, length, flags) : Missing<BOOL>(FALSE);
}

HRESULT ObtainUserAgentString(DWORD option, LPSTR agent, DWORD* size)
{
    // This one cannot use the macro, because the macro always looks in wininet.dll.
    static const auto function =
        UrlMonLibrary().Function<decltype(&::ObtainUserAgentString)>("ObtainUserAgentString");
    // Unlike the other wrappers, a missing function is reported only through the HRESULT and the
    // last error is left untouched. SystemUserAgent treats any result other than S_OK as having no
    // agent.
    return function ? function(option, agent, size) : E_NOTIMPL;
}

} // namespace WinInet
