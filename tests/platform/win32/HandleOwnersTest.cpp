// The owners of Windows resources that have no kernel handle: COM references,
// searches, GDI objects and the internet handle a probe shares with its thread.
#include "base/PathText.h"
#include "platform/win32/ComPtr.h"
#include "platform/win32/FindHandle.h"
#include "platform/win32/GdiHandles.h"
#include "platform/win32/InternetHandle.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Counts Release calls in a shared int, so the test can see when TComPtr drops a reference.
struct TCounted {
    int* Releases;
    unsigned long Release()
    {
        ++*Releases;
        return 0;
    }
};

TEST(HandleOwners, ComPointerDropsEachReferenceOnce)
{
    int releases = 0;
    TCounted first{&releases}, second{&releases};
    {
        TComPtr<TCounted> pointer(&first);
        EXPECT_EQ(pointer.Get(), &first);
        // A creating call writes through Out(): the reference held goes first.
        *pointer.Out() = &second;
        EXPECT_EQ(releases, 1);
        EXPECT_EQ(pointer.Get(), &second);
        TComPtr<TCounted> empty;
        // An empty pointer tests false and releases nothing at scope end.
        EXPECT_FALSE(empty);
    }
    // Only second was released at scope end, which makes two with the earlier release of first.
    EXPECT_EQ(releases, 2);
}

TEST(HandleOwners, SearchesEndWithoutDisturbingTheLastError)
{
    WIN32_FIND_DATAW found{};
    {
        const TFindHandle search(
            FindFirstFileW(Widen(IncludeTrailingDelimiter(SystemDir()) + "*").c_str(), &found));
        ASSERT_TRUE(search.Valid());
        // The error is set inside the scope, so closing the search at scope end must leave it
        // unchanged.
        SetLastError(1234);
    }
    EXPECT_EQ(GetLastError(), 1234u);
    // A failed search gives a handle the owner reports as not Valid.
    EXPECT_FALSE(TFindHandle(FindFirstFileW(L"Z:\\no\\such\\folder\\*", &found)).Valid());

    wchar_t name[MAX_PATH + 1] = {};
    {
        // Volume searches have their own owner, and the same last-error rule holds for it.
        const TVolumeFindHandle volumes(FindFirstVolumeW(name, MAX_PATH + 1));
        ASSERT_TRUE(volumes.Valid());
        SetLastError(4321);
    }
    EXPECT_EQ(GetLastError(), 4321u);
}

TEST(HandleOwners, MemoryBitmapAndSelectionPutTheContextBack)
{
    const TWindowDc screen(nullptr);
    ASSERT_NE(screen.Get(), nullptr);
    const TMemoryBitmap memory(screen.Get(), 30, 20);
    BITMAP info{};
    // The bitmap selected into the memory context has the requested 30 by 20 size.
    ASSERT_NE(GetObjectW(GetCurrentObject(memory.Dc(), OBJ_BITMAP), sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 30);
    EXPECT_EQ(info.bmHeight, 20);

    const HGDIOBJ before = GetCurrentObject(memory.Dc(), OBJ_FONT);
    const TGdiObject<HFONT> font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                             DEFAULT_PITCH, L"SimSun"));
    ASSERT_TRUE(font);
    {
        // The selection lasts for this scope; on exit the font that was current before is selected
        // again.
        const TSelectedObject selected(memory.Dc(), font.Get());
        EXPECT_EQ(GetCurrentObject(memory.Dc(), OBJ_FONT), font.Get());
    }
    EXPECT_EQ(GetCurrentObject(memory.Dc(), OBJ_FONT), before);
}

TEST(HandleOwners, CancelledInternetHandleTakesNoMore)
{
    const auto open = [] {
        return WinInet::InternetOpenW(L"VeltraTest", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    };
    TCancellableInternetHandle session;
    HINTERNET first = open();
    ASSERT_NE(first, nullptr);
    // Before any cancel, Adopt keeps the handle and Close reports true.
    EXPECT_TRUE(session.Adopt(first));
    EXPECT_TRUE(session.Close()) << "not cancelled: the worker goes on";

    // After Cancel, Adopt closes a new handle instead of keeping it and returns false, and Close
    // returns false as well.
    session.Cancel();
    HINTERNET late = open();
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(session.Adopt(late)) << "a handle after the cancel is closed, not kept";
    EXPECT_FALSE(session.Close());
}

} // namespace
