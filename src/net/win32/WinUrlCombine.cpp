/*
 * Resolves a reference against a base address with the system's InternetCombineUrlW in browser
 * mode, widening both strings and narrowing the result into out.
 */
#include "net/win32/WinUrlCombine.h"

#include "platform/win32/WinInetApi.h"
#include "platform/win32/WinText.h"

#include <vector>

bool WinCombineUrl(const std::string& base, const std::string& reference, std::string& out)
{
    const std::wstring wideBase = Widen(base);
    const std::wstring wideReference = Widen(reference);
    DWORD length = 2048;
    // At most two tries: 2048 characters first, then the larger size the system asked for; a
    // second shortfall, or a reported size no larger than before, gives false.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<wchar_t> buffer(length + 1);
        DWORD size = length;
        if (WinInet::InternetCombineUrlW(wideBase.c_str(), wideReference.c_str(), buffer.data(), &size,
                                         ICU_BROWSER_MODE)) {
            out = Narrow(std::wstring_view(buffer.data(), size));
            return true;
        }
        // The size needed comes back with ERROR_INSUFFICIENT_BUFFER.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= length)
            return false;
        length = size;
    }
    return false;
}
