/*
 * Loads the PNG logo resource through GDI+ and checks its 64 by 64 size, its alpha pixel format
 * and sample pixels, and checks that a missing resource id gives null.
 */
#include "platform/win32/GdiPlus.h"
#include "ResourceIds.h"

#include <gtest/gtest.h>

namespace {

struct TPixelCase {
    const char* label;
    int x, y;
    BYTE a, r, g, b;
};

// Values as stored in Logo.png: decoding must keep partial alpha and colour exactly.
const TPixelCase kPixels[] = {
    {"transparent corner", 0, 0, 0, 0, 0, 0},
    {"anti-aliased tile edge", 21, 2, 128, 22, 94, 213},
    {"white stroke", 32, 32, 255, 255, 255, 255},
    {"yellow plug", 50, 50, 255, 255, 214, 64},
};

TEST(GdiPlus, PngResourceDecodesWithItsAlphaChannel)
{
    // GDI+ has to be running for the session's lifetime before any image call.
    TGdiPlusSession session;
    ASSERT_TRUE(session.Started());
    auto logo = LoadPngResource(GetModuleHandleW(nullptr), IDP_LOGO);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetWidth(), 64u);
    EXPECT_EQ(logo->GetHeight(), 64u);
    EXPECT_TRUE(Gdiplus::IsAlphaPixelFormat(logo->GetPixelFormat()));
    for (const auto& p : kPixels) {
        SCOPED_TRACE(p.label);
        Gdiplus::Color c;
        ASSERT_EQ(logo->GetPixel(p.x, p.y, &c), Gdiplus::Ok);
        EXPECT_EQ(c.GetA(), p.a);
        // Where alpha is 0 only alpha is compared; colour is checked where the pixel is at least
        // partly visible.
        if (p.a != 0) {
            EXPECT_EQ(c.GetR(), p.r);
            EXPECT_EQ(c.GetG(), p.g);
            EXPECT_EQ(c.GetB(), p.b);
        }
    }
}

TEST(GdiPlus, MissingPictureGivesNothing)
{
    TGdiPlusSession session;
    // 9999 is an id the test module holds no PNG resource for, so the loader gives null.
    EXPECT_EQ(LoadPngResource(GetModuleHandleW(nullptr), 9999), nullptr);
}

} // namespace
