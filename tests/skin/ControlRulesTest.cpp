/*
 * Tests the skin controls' logic with no windows involved. Each test drives one piece and compares
 * the result: the image button's state machine through mouse enter, down, up and leave plus
 * SetDown and SetEnabled, the frame index chosen for check boxes and radio buttons, what a click
 * does to a check state, and the size of the progress bar, circle and marquee.
 */
#include "skin/CheckFrames.h"
#include "skin/ImageButtonLogic.h"
#include "skin/ProgressGeometry.h"

#include <gtest/gtest.h>

namespace {

using S = TButtonState;

// A btDown button latches on the first click and stays Down even when the mouse leaves. While
// hovered it shows Over, and the second click releases it back to Over, then Normal on leaving.
TEST(ImageButtonLogic, DownButtonClickedTwiceIsReleased)
{
    TImageButtonLogic b;
    b.ButtonType = TButtonType::btDown;
    b.MouseEnter();
    b.MouseDown();
    EXPECT_EQ(b.State(), S::Click);
    // MouseUp(true), a release inside the button, reports a click.
    EXPECT_TRUE(b.MouseUp(true));
    EXPECT_TRUE(b.Down());
    EXPECT_EQ(b.State(), S::Down);
    b.MouseLeave();
    EXPECT_EQ(b.State(), S::Down) << "a pressed down button stays down when the mouse leaves";
    b.MouseEnter();
    EXPECT_EQ(b.State(), S::Over);
    b.MouseDown();
    EXPECT_TRUE(b.MouseUp(true));
    EXPECT_FALSE(b.Down());
    EXPECT_EQ(b.State(), S::Over);
    b.MouseLeave();
    EXPECT_EQ(b.State(), S::Normal);
}

// A plain push button never latches. A release outside, MouseUp(false), is no click, and the state
// falls to Normal because the mouse is no longer over the button.
TEST(ImageButtonLogic, PushButtonReturnsToOverAndReleaseOutsideIsNoClick)
{
    TImageButtonLogic b;
    b.MouseEnter();
    b.MouseDown();
    EXPECT_TRUE(b.MouseUp(true));
    EXPECT_EQ(b.State(), S::Over);
    EXPECT_FALSE(b.Down());
    b.MouseDown();
    EXPECT_FALSE(b.MouseUp(false));
    EXPECT_EQ(b.State(), S::Normal);
}

// With AllowClick off, MouseDown shows no pressed look, and nothing toggles or counts as a click.
TEST(ImageButtonLogic, ClicksNotAllowedLeaveTheStateAlone)
{
    TImageButtonLogic b;
    b.ButtonType = TButtonType::btDown;
    b.AllowClick = false;
    b.MouseEnter();
    b.MouseDown();
    EXPECT_EQ(b.State(), S::Over);
    EXPECT_FALSE(b.MouseUp(true));
    EXPECT_FALSE(b.Click());
    EXPECT_FALSE(b.Down());
    EXPECT_EQ(b.State(), S::Over);
}

// SetDown is ignored by push buttons. On a btDown button, Disabled shows instead of Down and mouse
// input is ignored. Re-enabling then shows the Down state again.
TEST(ImageButtonLogic, SettingDownFollowsTypeAndEnabled)
{
    TImageButtonLogic push;
    push.SetDown(true);
    EXPECT_FALSE(push.Down());
    EXPECT_EQ(push.State(), S::Normal);

    TImageButtonLogic toggle;
    toggle.ButtonType = TButtonType::btDown;
    toggle.SetDown(true);
    EXPECT_EQ(toggle.State(), S::Down);
    toggle.SetEnabled(false);
    toggle.SetDown(true);
    EXPECT_EQ(toggle.State(), S::Disabled);
    toggle.MouseEnter();
    toggle.MouseDown();
    EXPECT_EQ(toggle.State(), S::Disabled);
    EXPECT_FALSE(toggle.MouseUp(true));
    toggle.SetEnabled(true);
    EXPECT_EQ(toggle.State(), S::Down);
}

// Each state has four frames (Unchecked 0..3, Checked 4..7, Mixed 8..11), picked as normal, over,
// pressed or disabled; e.g. mixed over gives 4*2+1 = 9.
TEST(CheckFrames, FrameIsFourTimesStatePlusSubState)
{
    using C = TCheckState;
    // In the cases, pressed counts only while over (pressed but off gives 0), and disabled wins
    // over over and pressed (7). A pressed radio shows its over frame (5), and a Mixed radio falls
    // back to frame 0.
    struct TCase {
        const char* label;
        TCheckLook look;
        int frame;
    } cases[] = {
        {"unchecked", {.State = C::Unchecked}, 0},
        {"unchecked over", {.State = C::Unchecked, .Over = true}, 1},
        {"unchecked pressed", {.State = C::Unchecked, .Over = true, .Pressed = true}, 2},
        {"pressed but dragged off", {.State = C::Unchecked, .Pressed = true}, 0},
        {"checked", {.State = C::Checked}, 4},
        {"checked disabled", {.State = C::Checked, .Enabled = false, .Over = true, .Pressed = true}, 7},
        {"mixed over", {.State = C::Mixed, .Over = true}, 9},
        {"mixed disabled", {.State = C::Mixed, .Enabled = false}, 11},
        {"radio checked disabled", {.State = C::Checked, .Enabled = false, .Radio = true}, 7},
        {"radio pressed shows over", {.State = C::Checked, .Over = true, .Pressed = true, .Radio = true}, 5},
        {"radio has no mixed state", {.State = C::Mixed, .Radio = true}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CheckFrame(c.look), c.frame);
    }
}

// A check box flips Unchecked and Checked and turns Mixed into Checked. With either flag set the
// result is Checked, even when it already was.
TEST(CheckFrames, ClickTogglesCheckBoxesAndChecksRadios)
{
    using C = TCheckState;
    EXPECT_EQ(ClickedState(C::Unchecked, false, false), C::Checked);
    EXPECT_EQ(ClickedState(C::Checked, false, false), C::Unchecked);
    EXPECT_EQ(ClickedState(C::Mixed, false, false), C::Checked);
    EXPECT_EQ(ClickedState(C::Checked, false, true), C::Checked);
    EXPECT_EQ(ClickedState(C::Checked, true, false), C::Checked);
    EXPECT_EQ(ClickedState(C::Unchecked, true, false), C::Checked);
}

// Width is position/max of 200 rounded, e.g. 1/3*200 = 66.7 gives 67, and it is capped at 200. No
// bar unless position > 0, max > 0 and pieces are set. Middle needs a width over 12; 10 and 12
// have none. The last case needs 64-bit math, since 200*3e9 overflows 32 bits.
TEST(ProgressGeometry, BarNeedsPositionMaxAndAllPieces)
{
    struct TCase {
        const char* label;
        int64_t position, max;
        bool piecesSet;
        TBarPieces expected;
    } cases[] = {
        {"max 0", 50, 0, true, {.Bar = false, .Width = 0, .Middle = false}},
        {"position 0", 0, 100, true, {.Bar = false, .Width = 0, .Middle = false}},
        {"negative position", -5, 100, true, {.Bar = false, .Width = 0, .Middle = false}},
        {"a piece missing", 50, 100, false, {.Bar = false, .Width = 0, .Middle = false}},
        {"half", 50, 100, true, {.Bar = true, .Width = 100, .Middle = true}},
        {"rounded", 1, 3, true, {.Bar = true, .Width = 67, .Middle = true}},
        {"narrower than both caps: left cap only", 5, 100, true, {.Bar = true, .Width = 10, .Middle = false}},
        {"exactly both caps", 6, 100, true, {.Bar = true, .Width = 12, .Middle = false}},
        {"past max fills the control", 150, 100, true, {.Bar = true, .Width = 200, .Middle = true}},
        {"beyond 32 bits",
         3'000'000'000LL,
         6'000'000'000LL,
         true,
         {.Bar = true, .Width = 100, .Middle = true}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases treat 200 as the full width (150 of 100 fills it), and 6 and 6 as the two caps
        // (width 12 is "exactly both caps").
        const TBarPieces p = BarPieces(c.position, c.max, 200, 6, 6, c.piecesSet);
        EXPECT_EQ(p.Bar, c.expected.Bar);
        EXPECT_EQ(p.Width, c.expected.Width);
        EXPECT_EQ(p.Middle, c.expected.Middle);
    }
}

// CircleSweep(min, max, position) is (position-min)/(max-min)*360, clamped to 0..360; e.g.
// (100-50)/(150-50)*360 = 180. An empty range gives 0. The percent text rounds 2/3 to "67%", and
// the marquee angle wraps both ways: 355+10 gives 5, 0-10 gives 350.
TEST(ProgressGeometry, CircleSweepAndTextStayInRange)
{
    EXPECT_DOUBLE_EQ(CircleSweep(0, 100, 25), 90.0);
    EXPECT_DOUBLE_EQ(CircleSweep(50, 150, 100), 180.0);
    EXPECT_DOUBLE_EQ(CircleSweep(0, 100, 130), 360.0);
    EXPECT_DOUBLE_EQ(CircleSweep(0, 100, -4), 0.0);
    EXPECT_DOUBLE_EQ(CircleSweep(10, 10, 10), 0.0) << "empty range";
    EXPECT_EQ(CirclePercentText(0, 100, 25), "25%");
    EXPECT_EQ(CirclePercentText(0, 3, 2), "67%");
    EXPECT_EQ(NextMarqueeAngle(355, 10), 5);
    EXPECT_EQ(NextMarqueeAngle(0, -10), 350);
}

} // namespace
