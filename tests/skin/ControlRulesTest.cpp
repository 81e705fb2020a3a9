#include "skin/CheckFrames.h"
#include "skin/ImageButtonLogic.h"
#include "skin/ProgressGeometry.h"

#include <gtest/gtest.h>

namespace {

using S = TButtonState;

TEST(ImageButtonLogic, DownButtonClickedTwiceIsReleased)
{
    TImageButtonLogic b;
    b.ButtonType = TButtonType::btDown;
    b.MouseEnter();
    b.MouseDown();
    EXPECT_EQ(b.State(), S::Click);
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

TEST(CheckFrames, FrameIsFourTimesStatePlusSubState)
{
    using C = TCheckState;
    struct TCase {
        const char* label;
        TCheckLook look;
        int frame;
    } cases[] = {
        {"unchecked", {C::Unchecked, true, false, false, false}, 0},
        {"unchecked over", {C::Unchecked, true, true, false, false}, 1},
        {"unchecked pressed", {C::Unchecked, true, true, true, false}, 2},
        {"pressed but dragged off", {C::Unchecked, true, false, true, false}, 0},
        {"checked", {C::Checked, true, false, false, false}, 4},
        {"checked disabled", {C::Checked, false, true, true, false}, 7},
        {"mixed over", {C::Mixed, true, true, false, false}, 9},
        {"mixed disabled", {C::Mixed, false, false, false, false}, 11},
        {"radio checked disabled", {C::Checked, false, false, false, true}, 7},
        {"radio pressed shows over", {C::Checked, true, true, true, true}, 5},
        {"radio has no mixed state", {C::Mixed, true, false, false, true}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CheckFrame(c.look), c.frame);
    }
}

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

TEST(ProgressGeometry, BarNeedsPositionMaxAndAllPieces)
{
    struct TCase {
        const char* label;
        int64_t position, max;
        bool piecesSet;
        TBarPieces expected;
    } cases[] = {
        {"max 0", 50, 0, true, {false, 0, false}},
        {"position 0", 0, 100, true, {false, 0, false}},
        {"negative position", -5, 100, true, {false, 0, false}},
        {"a piece missing", 50, 100, false, {false, 0, false}},
        {"half", 50, 100, true, {true, 100, true}},
        {"rounded", 1, 3, true, {true, 67, true}},
        {"narrower than both caps: left cap only", 5, 100, true, {true, 10, false}},
        {"exactly both caps", 6, 100, true, {true, 12, false}},
        {"past max fills the control", 150, 100, true, {true, 200, true}},
        {"beyond 32 bits", 3'000'000'000LL, 6'000'000'000LL, true, {true, 100, true}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        const TBarPieces p = BarPieces(c.position, c.max, 200, 6, 6, c.piecesSet);
        EXPECT_EQ(p.Bar, c.expected.Bar);
        EXPECT_EQ(p.Width, c.expected.Width);
        EXPECT_EQ(p.Middle, c.expected.Middle);
    }
}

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
