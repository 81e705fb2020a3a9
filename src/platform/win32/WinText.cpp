/*
 * Converts text between UTF-8, UTF-16 and the ANSI or OEM code page for the Win32 layer. Widen and
 * Narrow use the portable converter. Code-page text always passes through a wide string: ToWide or
 * FromWide on one side, Widen or Narrow on the other.
 */
#include "platform/win32/WinText.h"

#include "base/Utf.h"

#include <windows.h>

namespace {

// Saves the thread's last error when constructed and restores it when destroyed, so the Win32
// conversion calls below leave it as the caller had it.
class TLastErrorKeeper {
public:
    TLastErrorKeeper() : error_(GetLastError()) {}
    ~TLastErrorKeeper() { SetLastError(error_); }
    TLastErrorKeeper(const TLastErrorKeeper&) = delete;
    TLastErrorKeeper& operator=(const TLastErrorKeeper&) = delete;

private:
    DWORD error_;
};

std::wstring ToWide(UINT codePage, std::string_view text)
{
    TLastErrorKeeper keep;
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The first call, with no buffer, returns the needed length in UTF-16 units. It returns 0 on
    // failure, and the result is then empty.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), length);
    return out;
}

std::string FromWide(UINT codePage, std::wstring_view text)
{
    TLastErrorKeeper keep;
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    if (length > 0)
        WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

} // namespace

// UTF-8 goes through the portable converter: Windows XP drops ill-formed bytes
// where later versions replace them, and text must not depend on the release.
std::wstring Widen(std::string_view utf8)
{
    const std::u16string text = Utf8ToUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

std::string Narrow(std::wstring_view utf16)
{
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

std::string AnsiToUtf8(std::string_view ansi) { return Narrow(ToWide(CP_ACP, ansi)); }

std::string Utf8ToAnsi(std::string_view utf8) { return FromWide(CP_ACP, Widen(utf8)); }

std::string OemToUtf8(std::string_view oem) { return Narrow(ToWide(CP_OEMCP, oem)); }
