/*
 * Exercises the skinned controls on a hidden form: which strip frame a check box draws, how clicks
 * toggle and group, what progress bars and the circle paint, how the edit reports keys, and how
 * forms size, shadow and close. Each test gets a fresh GDI+ session and form from the fixture.
 * Drawing is checked by rendering a control alone onto a white bitmap of its size and comparing
 * packed ARGB pixels. SkinText builds on the same form to render text as a grid of dark pixels,
 * and compares shapes to tell real glyphs from missing-glyph boxes.
 */
#include "res/ResourceIds.h"
#include "ui/controls/BaseSkin.h"
#include "ui/controls/CircleProgressBar.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/ImageCheckBox.h"
#include "ui/controls/ImageEdit.h"
#include "ui/controls/ImageProgressbar.h"
#include "ui/controls/ImageRadioButton.h"
#include "ui/controls/SkinLabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace Gdiplus;

// A hidden window to put controls on, with the program's pictures at hand.
class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every bitmap and Graphics below needs a started GDI+ session, so the fixture stops here
        // if it failed.
        ASSERT_TRUE(session_.Started());
        ASSERT_TRUE(form_.Create(L"VeltraControlsTest", "测试"));
    }

    // The control drawn alone on a white bitmap of its size.
    static std::unique_ptr<Bitmap> RenderAlone(TSkinControl& control)
    {
        auto bitmap = std::make_unique<Bitmap>(control.Width(), control.Height(), PixelFormat32bppARGB);
        Graphics g(bitmap.get());
        // The opaque white background makes pixels the control leaves untouched compare equal in
        // both pictures.
        g.Clear(Color(255, 255, 255, 255));
        control.Render(g);
        return bitmap;
    }

    // Packs the colour into one ARGB value, so two pixels compare with a single ==.
    static ARGB Pixel(Bitmap& b, int x, int y)
    {
        Color c;
        b.GetPixel(x, y, &c);
        return c.GetValue();
    }

    TGdiPlusSession session_;
    TBaseForm form_;
};

TEST_F(Controls, DisabledCheckedBoxesDrawFrameSeven)
{
    TImageCheckBox box;
    TImageRadioButton radio;
    box.PngCheckBox = LoadPicture(IDP_CHECK_BOX);
    radio.PngRadioButton = LoadPicture(IDP_RADIO_BUTTON);
    ASSERT_TRUE(box.PngCheckBox && radio.PngRadioButton);
    ASSERT_TRUE(box.Create(form_.Handle(), 0, 0, 16, 16));
    ASSERT_TRUE(radio.Create(form_.Handle(), 0, 20, 16, 16));
    for (TImageCheckBase* control :
         {static_cast<TImageCheckBase*>(&box), static_cast<TImageCheckBase*>(&radio)}) {
        control->SetChecked(true);
        // Checked and enabled shows frame 4; disabling the whole form moves it to frame 7.
        EXPECT_EQ(control->CurrentFrame(), 4);
        form_.SetControlsEnabled(form_.Handle(), false);
        EXPECT_EQ(control->CurrentFrame(), 7);
        // The form is enabled again so the second control starts from the same enabled state.
        form_.SetControlsEnabled(form_.Handle(), true);
    }

    // The drawn pixels are those of frame 7 of the strip, and differ from frame 4's.
    box.SetEnabled(false);
    auto drawn = RenderAlone(box);
    Bitmap& strip = *box.PngCheckBox;
    Bitmap expected(16, 16, PixelFormat32bppARGB);
    {
        Graphics g(&expected);
        g.Clear(Color(255, 255, 255, 255));
        // Frames lie side by side, 16 pixels wide, so frame 7 is copied from x = 7 × 16 = 112.
        g.DrawImage(&strip, Rect(0, 0, 16, 16), 7 * 16, 0, 16, 16, UnitPixel);
    }
    int differentFromFrame4 = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // ASSERT stops at the first mismatching pixel and reports its x,y.
            ASSERT_EQ(Pixel(*drawn, x, y), Pixel(expected, x, y)) << x << "," << y;
            Color frame4;
            strip.GetPixel(4 * 16 + x, y, &frame4);
            Color frame7;
            strip.GetPixel(7 * 16 + x, y, &frame7);
            differentFromFrame4 += frame4.GetValue() != frame7.GetValue();
        }
    // More than 10 differing pixels between frames 4 and 7 proves that the equality above could
    // tell the frames apart.
    EXPECT_GT(differentFromFrame4, 10);
}

TEST_F(Controls, CheckBoxClickTogglesUnlessReadOnlyAndRadiosExcludeEachOther)
{
    TImageCheckBox box;
    TImageRadioButton first, second;
    ASSERT_TRUE(box.Create(form_.Handle(), 0, 0, 80, 16));
    ASSERT_TRUE(first.Create(form_.Handle(), 0, 20, 80, 16));
    ASSERT_TRUE(second.Create(form_.Handle(), 0, 40, 80, 16));
    int clicks = 0;
    box.OnClick = [&] { ++clicks; };
    // A double click reaches the box as a second press: two clicks.
    SendMessageW(box.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageW(box.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_TRUE(box.Checked());
    // A double-click message followed by a release toggles again: two presses, two OnClick calls,
    // and the box ends unchecked.
    SendMessageW(box.Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageW(box.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(clicks, 2);
    // ReadOnly makes Click leave the state alone, so the box stays unchecked.
    box.ReadOnly = true;
    box.Click();
    EXPECT_FALSE(box.Checked());

    first.Click();
    // Both radios share the form as parent; checking the second unchecks the first.
    second.Click();
    EXPECT_FALSE(first.Checked());
    EXPECT_TRUE(second.Checked());
}

TEST_F(Controls, ProgressbarWithoutMaxOrPositionDrawsOnlyTheBackground)
{
    TImageProgressbar bar;
    bar.PicMain = LoadPicture(IDP_PROGRESS_BACK);
    bar.PicBarLeft = LoadPicture(IDP_PROGRESS_LEFT);
    bar.PicBarCenter = LoadPicture(IDP_PROGRESS_CENTER);
    bar.PicBarRight = LoadPicture(IDP_PROGRESS_RIGHT);
    ASSERT_TRUE(bar.Create(form_.Handle(), 0, 0, 200, 12));

    // The lambda is called at once. It yields the picture of a bar with the background and no bar
    // pieces, as the reference for every case below.
    auto backgroundOnly = [&] {
        TImageProgressbar plain;
        plain.PicMain = bar.PicMain;
        EXPECT_TRUE(plain.Create(form_.Handle(), 0, 20, 200, 12));
        return RenderAlone(plain);
    }();
    // Compares the whole 200 × 12 area pixel by pixel and returns false at the first difference.
    auto same = [&](Bitmap& a, Bitmap& b) {
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 200; ++x)
                if (Pixel(a, x, y) != Pixel(b, x, y))
                    return false;
        return true;
    };

    struct TCase {
        const char* label;
        int64_t position, max;
        bool onlyBackground;
    } cases[] = {
        {"max 0", 50, 0, true},
        {"position 0", 0, 100, true},
        {"half", 50, 100, false},
        {"a sliver: left cap only", 1, 100, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Max is set before SetPosition, so the position is judged against the case's maximum.
        bar.Max = c.max;
        bar.SetPosition(c.position);
        auto drawn = RenderAlone(bar);
        // A maximum of 0 or a position of 0 leaves only the background. Even 1 of 100 on a
        // 200-pixel bar draws the left cap.
        EXPECT_EQ(same(*drawn, *backgroundOnly), c.onlyBackground);
    }

    // Half way: bar up to pixel 100, background after it.
    bar.Max = 100;
    bar.SetPosition(50);
    auto half = RenderAlone(bar);
    // Worked numbers: 50 of 100 on 200 pixels fills up to x = 100. Pixel 50 differs from the
    // background and pixel 150 does not.
    EXPECT_NE(Pixel(*half, 50, 6), Pixel(*backgroundOnly, 50, 6));
    EXPECT_EQ(Pixel(*half, 150, 6), Pixel(*backgroundOnly, 150, 6));
}

TEST_F(Controls, ImageButtonTypesGroupsAndModalResult)
{
    TImageButton usb, local, push;
    for (TImageButton* b : {&usb, &local})
        b->SetButtonType(TButtonType::btDown);
    // The same GroupIndex ties the two down-type buttons together; push stays outside the group.
    usb.GroupIndex = local.GroupIndex = 1;
    // The push button passes 6 to the form's ModalResult when released.
    push.ModalResult = 6;
    ASSERT_TRUE(usb.Create(form_.Handle(), 0, 0, 80, 30));
    ASSERT_TRUE(local.Create(form_.Handle(), 90, 0, 80, 30));
    ASSERT_TRUE(push.Create(form_.Handle(), 180, 0, 80, 30));

    usb.Click();
    EXPECT_TRUE(usb.Down());
    local.Click();
    EXPECT_TRUE(local.Down());
    EXPECT_FALSE(usb.Down()) << "pressing one button of the group releases the other";
    local.Click();
    EXPECT_FALSE(local.Down()) << "a down button clicked twice is released";

    // With clicks disallowed, pressing leaves the button in Over, not Click, and the release does
    // not put it down.
    local.SetAllowClick(false);
    SendMessageW(local.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    SendMessageW(local.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(local.State(), TButtonState::Over);
    SendMessageW(local.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(local.Down());

    SendMessageW(push.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(push.State(), TButtonState::Click);
    SendMessageW(push.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // Pressing shows the Click state; the release sets the host form's ModalResult to the button's
    // 6.
    EXPECT_EQ(form_.ModalResult, 6);
}

TEST_F(Controls, ImageEditReportsTextKeysAndFocus)
{
    TImageEdit edit;
    edit.Background = LoadPicture(IDP_EDIT_BACK);
    ASSERT_TRUE(edit.Create(form_.Handle(), 0, 0, 200, 30));
    int changes = 0, enters = 0, escapes = 0;
    edit.OnChange = [&] { ++changes; };
    edit.OnEnterPress = [&] { ++enters; };
    edit.OnEscPress = [&] { ++escapes; };
    // Setting the character to 0 in OnKeyPress keeps it out of the text.
    edit.OnKeyPress = [](wchar_t& ch) {
        if (ch == L'x')
            ch = 0; // refused
    };
    // SetText fires OnChange once.
    edit.SetText("U盘");
    EXPECT_EQ(edit.Text(), "U盘");
    EXPECT_EQ(changes, 1);
    // The caret goes after the two characters "U盘", so the accepted 'a' is appended. Enter and
    // Escape fire their callbacks and add no text.
    edit.SetSelStart(2);
    for (wchar_t ch : {L'a', L'x', L'\r', wchar_t(27)})
        SendMessageW(edit.EditHandle(), WM_CHAR, ch, 0);
    EXPECT_EQ(edit.Text(), "U盘a");
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(escapes, 1);
    // A read-only edit ignores typed characters.
    edit.SetReadOnly(true);
    SendMessageW(edit.EditHandle(), WM_CHAR, L'b', 0);
    EXPECT_EQ(edit.Text(), "U盘a");
}

TEST_F(Controls, CircleProgressDrawsItsSweep)
{
    TCircleProgressBar circle;
    circle.DisplayProgressText = false;
    circle.BGColor = Color(255, 255, 255, 255);
    ASSERT_TRUE(circle.Create(form_.Handle(), 0, 0, 60, 60));
    int changes = 0;
    circle.OnChange = [&] { ++changes; };
    // 25 is the default position, so no OnChange fires; only the move to 50 counts.
    circle.SetPosition(25); // unchanged: the default
    EXPECT_EQ(changes, 0);
    circle.SetPosition(50);
    EXPECT_EQ(changes, 1);
    // A pie from twelve o'clock clockwise over half the disc: the right half is filled.
    auto drawn = RenderAlone(circle);
    // From the centre at 30,30, x = 45 lies in the filled right half and x = 15 in the empty left
    // half, which keeps BGColor.
    EXPECT_EQ(Pixel(*drawn, 45, 30), circle.CircleColor.GetValue());
    EXPECT_EQ(Pixel(*drawn, 15, 30), Color(255, 255, 255, 255).GetValue());
}

TEST_F(Controls, FormFitsTheWorkAreaClosesOnEscapeAndFollowsTheShadowSetting)
{
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    TBaseForm big;
    // Asks for 300 pixels more than the work area. The client height is cut to exactly the
    // work-area height, and the width stays 720.
    ASSERT_TRUE(big.Create(L"VeltraBigFormTest", "大", nullptr, 720, work.bottom - work.top + 300));
    EXPECT_EQ(big.ClientWidth(), 720);
    EXPECT_EQ(big.ClientHeight(), work.bottom - work.top);

    // Where the system (or its user) has no shadow, asking for one removes the style.
    BOOL wanted = FALSE;
    SystemParametersInfoW(0x1024 /* SPI_GETDROPSHADOW */, 0, &wanted, 0);
    const auto classStyle = [&] { return GetClassLongPtrW(big.Handle(), GCL_STYLE) & 0x00020000; };
    // Sets the same class-style bit that classStyle reads before calling SetShadow. Where the
    // system setting is off, the test can then see SetShadow remove it.
    SetClassLongPtrW(big.Handle(), GCL_STYLE, GetClassLongPtrW(big.Handle(), GCL_STYLE) | 0x00020000);
    big.SetShadow(true);
    EXPECT_EQ(big.Shadow(), wanted != FALSE);
    EXPECT_EQ(classStyle() != 0, wanted != FALSE);

    // Escape must leave a WM_CLOSE in the queue; the loop drains every message for the window
    // looking for it.
    SendMessageW(big.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    MSG message;
    bool closeSeen = false;
    while (PeekMessageW(&message, big.Handle(), 0, 0, PM_REMOVE))
        closeSeen = closeSeen || message.message == WM_CLOSE;
    EXPECT_TRUE(closeSeen);
}

TEST_F(Controls, SkinWindowHasItsFrameAndTitleButtons)
{
    TBaseSkin skin;
    ASSERT_TRUE(skin.Create(L"VeltraSkinTest", "关于我们", nullptr, 480, 300));
    EXPECT_EQ(skin.ClientWidth(), 480);
    // The close button is 32 pixels wide, and its right edge sits at 478, 2 pixels inside the
    // 480-wide client.
    EXPECT_EQ(skin.btnClose.Width(), 32);
    RECT close{};
    GetWindowRect(skin.btnClose.Handle(), &close);
    MapWindowPoints(nullptr, skin.Handle(), reinterpret_cast<POINT*>(&close), 2);
    EXPECT_EQ(close.right, 480 - 2) << "inside the frame, at the top right";

    Bitmap picture(480, 300, PixelFormat32bppARGB);
    {
        Graphics g(&picture);
        skin.Render(g);
    }
    // The frame is two pixels thick: the outer colour in column 0 and the last column and row, the
    // inner colour one pixel in.
    EXPECT_EQ(Pixel(picture, 0, 150), TBaseSkin::kFrameOuter);
    EXPECT_EQ(Pixel(picture, 1, 150), TBaseSkin::kFrameInner);
    EXPECT_EQ(Pixel(picture, 479, 299), TBaseSkin::kFrameOuter);
    EXPECT_EQ(Pixel(picture, 478, 298), TBaseSkin::kFrameInner);

    // The close button asks the window to close.
    skin.btnClose.Click();
    MSG message;
    bool closeSeen = false;
    while (PeekMessageW(&message, skin.Handle(), 0, 0, PM_REMOVE))
        closeSeen = closeSeen || message.message == WM_CLOSE;
    EXPECT_TRUE(closeSeen);
}

// Text of the skinned controls. This suite runs in the XP prefix too, where 微软雅黑 is
// missing and Tahoma has no Chinese glyphs of its own.
class SkinText : public Controls {
protected:
    // Which pixels of a white 48 × 32 picture turned dark: the shape of what was drawn.
    static std::vector<bool> Ink(const std::function<void(Graphics&)>& draw)
    {
        // The picture is read row by row into 48 × 32 = 1536 flags; a red value under 128 counts
        // as ink.
        Bitmap picture(48, 32, PixelFormat32bppARGB);
        {
            Graphics g(&picture);
            g.Clear(Color(255, 255, 255, 255));
            draw(g);
        }
        std::vector<bool> ink;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                Color c;
                picture.GetPixel(x, y, &c);
                ink.push_back(c.GetR() < 128);
            }
        return ink;
    }

    // Draws text at size 14 in black, left-aligned from the top-left corner, so every sample uses
    // the same settings.
    static std::vector<bool> TextInk(const std::wstring& text, const std::wstring& face)
    {
        return Ink([&](Graphics& g) {
            DrawSkinText(g, text, RectF(0, 0, 48, 32), face, 14, Color(255, 0, 0, 0), TTextAlign::Left,
                         false);
        });
    }

    // The number of inked pixels: more than 20 means something sizeable was drawn.
    static long Count(const std::vector<bool>& ink) { return std::count(ink.begin(), ink.end(), true); }
};

// A face name no font carries, to force a fallback.
constexpr const wchar_t* kMissingFace = L"Veltra 无此字体";

// Two different characters drawn alike are the same "missing glyph" box, not text.
TEST_F(SkinText, AMissingFaceFallsBackToOneThatHasTheGlyphs)
{
    // TextFace must choose some other face for a missing one that can show the sample text.
    const std::wstring face = TextFace(kMissingFace, L"U盘启动");
    EXPECT_NE(face, kMissingFace);
    const std::vector<bool> pan = TextInk(L"盘", kMissingFace), qi = TextInk(L"启", kMissingFace);
    EXPECT_GT(Count(pan), 20);
    EXPECT_GT(Count(qi), 20);
    // Missing glyphs all draw as the same box. Two characters with different ink show that real
    // glyphs were found.
    EXPECT_NE(pan, qi) << "the glyphs are boxes";
    // Latin letters and digits must also draw in the fallback face.
    EXPECT_GT(Count(TextInk(L"v5", kMissingFace)), 10);
}

TEST_F(SkinText, LabelsShowChineseCaptionsInTheirOwnOrTheSystemsFace)
{
    struct {
        const char* label;
        std::wstring face;
    } cases[] = {{"the windows' face", L""}, {"a missing face", kMissingFace}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TSkinLabel first, second;
        for (TSkinLabel* label : {&first, &second}) {
            label->FontFace = c.face;
            label->FontSize = 14;
            label->SetColour(Color(255, 0, 0, 0));
            // The first label gets 盘 and the second 启, so their ink can be compared as above.
            ASSERT_TRUE(label->Create(form_.Handle(), label == &first ? "盘" : "启", 0, 0, 48, 32));
        }
        const std::vector<bool> pan = Ink([&](Graphics& g) { first.Render(g); });
        const std::vector<bool> qi = Ink([&](Graphics& g) { second.Render(g); });
        EXPECT_GT(Count(pan), 20);
        EXPECT_NE(pan, qi) << "the glyphs are boxes";
        // TextWidth above 10 shows that the caption was measured with a face that has the glyphs.
        EXPECT_GT(first.TextWidth(), 10);
    }
}

} // namespace
