/*
 * Loads 7za.dll from beside the test executable through TDynamicLibrary, resolves its exports by
 * name, and checks that one of its formats reports the name "7z". A missing library must fail with
 * a reason that names the file, and must yield no symbols.
 */
#include "base/PathText.h"
#include "platform/win32/DynamicLibrary.h"
#include "platform/win32/ModulePath.h"
#include "platform/win32/WinText.h"

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

namespace {

std::string BesideExecutable(const char* name)
{
    return ExtractFileDir(ExecutablePath()) + "\\" + name;
}

using TGetNumber = HRESULT(WINAPI*)(UINT32*);
using TGetHandlerProperty2 = HRESULT(WINAPI*)(UINT32, PROPID, PROPVARIANT*);
// Property id passed to GetHandlerProperty2 for each format; its string value is compared with
// "7z".
constexpr PROPID kHandlerName = 0;

TEST(SevenZipLibrary, LoadsAndReportsTheSevenZipFormat)
{
    TDynamicLibrary library;
    ASSERT_TRUE(library.Load(BesideExecutable("7za.dll"))) << library.LastError;
    EXPECT_NE(library.Symbol("CreateObject"), nullptr);

    auto formats = library.Function<TGetNumber>("GetNumberOfFormats");
    auto methods = library.Function<TGetNumber>("GetNumberOfMethods");
    auto property = library.Function<TGetHandlerProperty2>("GetHandlerProperty2");
    ASSERT_TRUE(formats && methods && property);

    UINT32 formatCount = 0, methodCount = 0;
    ASSERT_EQ(formats(&formatCount), S_OK);
    ASSERT_EQ(methods(&methodCount), S_OK);
    EXPECT_GE(formatCount, 1u);
    EXPECT_GE(methodCount, 1u);

    bool found7z = false;
    for (UINT32 i = 0; i < formatCount; ++i) {
        PROPVARIANT name;
        // Initialized before the call and cleared after each pass, so the returned string is freed
        // every time.
        PropVariantInit(&name);
        ASSERT_EQ(property(i, kHandlerName, &name), S_OK);
        // Only string values are compared; values of any other type are skipped.
        if (name.vt == VT_BSTR && std::wstring(name.bstrVal) == L"7z")
            found7z = true;
        PropVariantClear(&name);
    }
    EXPECT_TRUE(found7z);
}

TEST(SevenZipLibrary, MissingLibraryFailsWithAReason)
{
    TDynamicLibrary library;
    EXPECT_FALSE(library.Load(BesideExecutable("no-such-library.dll")));
    EXPECT_FALSE(library.Loaded());
    EXPECT_NE(library.LastError.find("no-such-library.dll"), std::string::npos);
    EXPECT_EQ(library.Symbol("CreateObject"), nullptr);
}

} // namespace
