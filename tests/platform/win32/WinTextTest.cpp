#include "platform/win32/WinText.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

std::wstring ApiWiden(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), out.data(), length);
    return out;
}

std::string ApiNarrow(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

// Well-formed text converts exactly as the system converts it.
TEST(WinText, WidenAndNarrowAgreeWithTheSystemOnWellFormedText)
{
    const std::string samples[] = {
        "Veltra U盘启动工具",
        "\xF0\xA0\x80\x80 outside the BMP",
        "制作启动U盘 (FAT32/NTFS/exFAT) — 完成",
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(s);
        const std::wstring wide = Widen(s);
        EXPECT_EQ(wide, ApiWiden(s));
        EXPECT_EQ(Narrow(wide), ApiNarrow(wide));
        EXPECT_EQ(Narrow(wide), s);
    }
    EXPECT_TRUE(Widen("").empty());
    EXPECT_TRUE(Narrow(L"").empty());
}

// Ill-formed text gives the same replacement characters on every Windows
// release (XP's own conversion would drop the bytes instead).
TEST(WinText, IllFormedTextBecomesReplacementCharacters)
{
    EXPECT_EQ(Widen("a\x80z"), L"a\xFFFDz");
    EXPECT_EQ(Widen("\xE7\x9B"), L"\xFFFD");
    EXPECT_EQ(Narrow(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(WinText, AnsiCodePageIsChineseAndConvertsBothWays)
{
    ASSERT_EQ(GetACP(), 936u) << "the test prefix runs with code page 936";
    const std::string gbk = "\xD6\xD0\xCE\xC4 OK"; // "中文 OK" in code page 936
    EXPECT_EQ(AnsiToUtf8(gbk), "中文 OK");
    EXPECT_EQ(Utf8ToAnsi("中文 OK"), gbk);
}

// Console tools print in the OEM code page, which is 936 in the test prefix as well.
TEST(WinText, OemCodePageTextBecomesUtf8)
{
    ASSERT_EQ(GetOEMCP(), 936u);
    EXPECT_EQ(OemToUtf8("\xD6\xD0\xCE\xC4 OK\r\n"), "中文 OK\r\n");
    EXPECT_EQ(OemToUtf8(""), "");
}

TEST(WinText, ConversionsKeepTheThreadsLastError)
{
    SetLastError(258);
    (void)Widen("超时");
    (void)Narrow(L"超时");
    (void)AnsiToUtf8("\xB3\xAC\xCA\xB1");
    (void)Utf8ToAnsi("");
    EXPECT_EQ(GetLastError(), 258u);
}

} // namespace
