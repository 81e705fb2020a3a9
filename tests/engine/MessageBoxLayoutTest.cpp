/*
 * Checks the pure layout functions behind a message box that has check boxes and custom button
 * captions, comparing plain rectangles against worked numbers. ParseCheckTexts turns raw texts
 * into items, and LayOutBaseDialog places the icon, text and buttons from font metrics.
 * ApplyOptions then keeps the first buttons named by the caption count, flows the boxes under the
 * text and moves the buttons down. TCountDown and StandardButtons supply the button captions and
 * the order of the buttons.
 */
#include "engine/MessageBoxLayout.h"

#include <gtest/gtest.h>

namespace {

// Texts that are empty or only spaces are dropped. A '|' splits the caption from the hint, and a
// trailing "\r\n" is stripped and sets the row-break flag. Source keeps each kept item's index in
// the input, here 1, 2 and 4.
TEST(MessageBoxLayout, CheckTextsGiveCaptionHintAndRowBreak)
{
    const std::vector<std::string> texts = {"  ", "不再显示(&S)", "备份驱动|备份后可在重装后还原\r\n", "",
                                            "C盘\r\n"};
    const TCheckItems checks = ParseCheckTexts(texts);
    const std::vector<TCheckItem> expected = {
        {"不再显示(&S)", "", false},
        {"备份驱动", "备份后可在重装后还原", true},
        {"C盘", "", true},
    };
    EXPECT_EQ(checks.Items, expected);
    EXPECT_EQ(checks.Source, (std::vector<size_t>{1, 2, 4}));
}

// One row adds 36, and each break that another box follows adds 24 more. For example, "a\r\n" then
// "b" gives 36 + 24 = 60. A break on the last box, or a break followed only by blank texts, adds
// nothing.
TEST(MessageBoxLayout, ExtraHeightCountsRowsThatAnotherBoxFollows)
{
    struct TCase {
        const char* label;
        std::vector<std::string> texts;
        int height;
    } cases[] = {
        {"no texts", {}, 0},
        {"only blank texts", {"", " \r\n"}, 0},
        {"one box", {"a"}, 36},
        {"break on the last box", {"a", "b\r\n"}, 36},
        {"one break between", {"a\r\n", "b"}, 60},
        {"break then a blank text", {"a\r\n", "  "}, 36},
        {"two breaks", {"a\r\n", "b\r\n", "c"}, 84},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CheckExtraHeight(ParseCheckTexts(c.texts)), c.height);
    }
}

// Fixed metrics so every expected value can be worked out by hand: character width 8, height 16,
// icon 32, text 200 by 40, and 30 for each button's text.
TDialogLayout Base(int buttons)
{
    TBaseDialogInput in;
    in.AverageCharWidth = 8;
    in.CharHeight = 16;
    in.IconSize = 32;
    in.TextWidth = 200;
    in.TextHeight = 40;
    in.ButtonTextWidths.assign(buttons, 30);
    return LayOutBaseDialog(in);
}

// The icon sits at margin 16, and the text starts 20 right of it, at 68. Buttons start 20 below
// the text's bottom, 56 + 20 = 76, and the client area ends 16 below them.
TEST(MessageBoxLayout, BaseDialogPutsTextBesideTheIconAndButtonsBelow)
{
    const TDialogLayout d = Base(2);
    EXPECT_EQ(d.Icon, (TBoxRect{16, 16, 32, 32}));
    EXPECT_EQ(d.Text, (TBoxRect{16 + 32 + 20, 16, 200, 40}));
    // Text width + icon + margins; buttons 100 wide (50 units), 8 apart, under the text.
    EXPECT_EQ(d.ClientWidth, 32 + 20 + 200 + 32);
    ASSERT_EQ(d.Buttons.size(), 2u);
    EXPECT_EQ(d.Buttons[0].Top, 16 + 40 + 20);
    EXPECT_EQ(d.Buttons[0].Width, 100);
    EXPECT_EQ(d.Buttons[1].Left - d.Buttons[0].Right(), 8);
    EXPECT_EQ(d.ClientHeight, d.Buttons[0].Bottom() + 16);
}

// The second argument is the count of captions, and the last is the check box height. With one
// caption only the first button stays visible, centred across the client width, and its top and
// the client height are unchanged.
TEST(MessageBoxLayout, OneCaptionKeepsOneButtonCentred)
{
    const TDialogLayout base = Base(3);
    const TDialogLayout d = ApplyOptions(base, 1, {}, {}, 17);
    EXPECT_EQ(d.ButtonVisible, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(d.Buttons[0].Left, (d.ClientWidth - d.Buttons[0].Width) / 2);
    EXPECT_EQ(d.Buttons[0].Top, base.Buttons[0].Top);
    EXPECT_EQ(d.ClientHeight, base.ClientHeight);
    EXPECT_TRUE(d.Checks.empty());
}

TEST(MessageBoxLayout, NoCaptionsKeepEveryStandardButton)
{
    // After ApplyOptions the buttons are 12 apart, where the base layout put them 8 apart.
    const TDialogLayout d = ApplyOptions(Base(2), 0, {}, {}, 17);
    EXPECT_EQ(d.ButtonVisible, (std::vector<bool>{true, true}));
    EXPECT_EQ(d.Buttons[1].Left - d.Buttons[0].Left, d.Buttons[1].Width + 12);
}

// Each box is as wide as its measured text plus the box height, so 10 + 17 = 27 and 40 + 17 = 57.
// Boxes are 12 apart, start at the text's left and sit at the old button top. Buttons and the
// client height move down by 36, matching CheckExtraHeight for one row.
TEST(MessageBoxLayout, BoxesFlowInOneRowUnderTheTextAndButtonsMoveDown)
{
    const TDialogLayout base = Base(2);
    const TCheckItems checks = ParseCheckTexts({"甲", "乙乙乙"});
    const TDialogLayout d = ApplyOptions(base, 2, checks, {10, 40}, 17);
    const int top = base.Buttons[0].Top;
    ASSERT_EQ(d.Checks.size(), 2u);
    EXPECT_EQ(d.Checks[0], (TBoxRect{base.Text.Left, top, 27, 17}));
    EXPECT_EQ(d.Checks[1], (TBoxRect{base.Text.Left + 27 + 12, top, 57, 17}));
    EXPECT_EQ(d.Buttons[0].Top, top + 36);
    EXPECT_EQ(d.ClientHeight, base.ClientHeight + 36);
    EXPECT_EQ(d.ClientWidth, base.ClientWidth); // the row fits
}

// The break after "b" gives the rows a, b and c, d. The second column starts at the widest box of
// all, 50 + 17 = 67, plus a gap of 12, yet each box keeps its own width. Rows are 17 + 12 = 29
// apart, and the buttons move down by 36 + 24 = 60.
TEST(MessageBoxLayout, RowBreaksAlignBoxesInColumnsOfTheWidest)
{
    const TDialogLayout base = Base(1);
    const TCheckItems checks = ParseCheckTexts({"a", "b\r\n", "c", "d"});
    const TDialogLayout d = ApplyOptions(base, 1, checks, {10, 50, 30, 10}, 17);
    const int left = base.Text.Left, top = base.Buttons[0].Top, column = 67 + 12;
    ASSERT_EQ(d.Checks.size(), 4u);
    EXPECT_EQ(d.Checks[0], (TBoxRect{left, top, 27, 17}));
    EXPECT_EQ(d.Checks[1], (TBoxRect{left + column, top, 67, 17}));
    EXPECT_EQ(d.Checks[2], (TBoxRect{left, top + 29, 47, 17}));
    EXPECT_EQ(d.Checks[3], (TBoxRect{left + column, top + 29, 27, 17}));
    EXPECT_EQ(d.Buttons[0].Top, top + 60);
}

// A height of 27 puts rows 39 apart, more than the fixed 24 per row, so the third row sits at 78.
// The buttons then go 12 below that box's bottom instead of the fixed 84, and the client height
// grows by the same shift.
TEST(MessageBoxLayout, TallBoxesOfLargeFontsNeverReachTheButtons)
{
    const TDialogLayout base = Base(1);
    const TCheckItems checks = ParseCheckTexts({"a\r\n", "b\r\n", "c"});
    const TDialogLayout d = ApplyOptions(base, 1, checks, {10, 10, 10}, 27);
    ASSERT_EQ(d.Checks.size(), 3u);
    EXPECT_EQ(d.Checks[2].Top, base.Buttons[0].Top + 2 * 39);
    EXPECT_EQ(d.Buttons[0].Top, d.Checks[2].Bottom() + 12);
    EXPECT_EQ(d.ClientHeight, base.ClientHeight + (d.Buttons[0].Top - base.Buttons[0].Top));
}

// The boxes are 320 and 220 wide, so the row is 320 + 12 + 220 = 552. With the text's left margin
// of 68 on both sides, that gives 688, wider than the base dialog. The dialog widens to fit, and
// the two buttons, 12 apart, are centred again in the new width.
TEST(MessageBoxLayout, WideRowWidensTheDialogAndRecentresButtons)
{
    const TDialogLayout base = Base(2);
    const TCheckItems checks = ParseCheckTexts({"a", "b"});
    const TDialogLayout d = ApplyOptions(base, 2, checks, {300, 200}, 20);
    const int left = base.Text.Left;
    EXPECT_EQ(d.ClientWidth, 2 * left + 320 + 12 + 220);
    const int group = 2 * (d.Buttons[1].Width + 12) - 12;
    EXPECT_EQ(d.Buttons[0].Left, (d.ClientWidth - group) / 2);
}

// The caption shows the count in parentheses, and each Tick lowers it by one. The tick that
// reaches 0 returns true, here the fifth, and every later Tick returns false.
TEST(MessageBoxLayout, CountDownCaptionsThenPressAfterTheLastTick)
{
    TCountDown count("确定(&O)", 5);
    std::vector<std::string> captions = {count.Caption()};
    int ticks = 0;
    bool pressed = false;
    while (!pressed && ticks < 10) {
        pressed = count.Tick();
        ++ticks;
        captions.push_back(count.Caption());
    }
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(captions, (std::vector<std::string>{"确定(&O)(5)", "确定(&O)(4)", "确定(&O)(3)", "确定(&O)(2)",
                                                  "确定(&O)(1)", "确定(&O)(0)"}));
    EXPECT_FALSE(count.Tick()) << "pressed once only";
}

// A count of 0 already shows "(0)" and presses on the very first tick.
TEST(MessageBoxLayout, CountOfZeroPressesAtTheFirstTick)
{
    TCountDown count("OK", 0);
    EXPECT_EQ(count.Caption(), "OK(0)");
    EXPECT_TRUE(count.Tick());
}

} // namespace

namespace {

// The buttons come back as Yes, No, OK, Cancel, whatever order the flags are written in. The
// default is the OK button when there is one (index 2), and otherwise index 0 in these cases. No
// flags give no buttons.
TEST(MessageBoxLayout, StandardButtonsComeInCreationOrderWithTheirResults)
{
    const auto buttons = StandardButtons(mbCancel | mbOK | mbNo | mbYes);
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0].ModalResult, mrYes);
    EXPECT_EQ(buttons[1].ModalResult, mrNo);
    EXPECT_EQ(buttons[2].ModalResult, mrOk);
    EXPECT_EQ(buttons[3].ModalResult, mrCancel);
    EXPECT_EQ(DefaultButtonIndex(buttons), 2u);
    EXPECT_EQ(DefaultButtonIndex(StandardButtons(mbNo | mbYes)), 0u);
    EXPECT_EQ(DefaultButtonIndex(StandardButtons(mbRetry | mbCancel)), 0u);
    EXPECT_TRUE(StandardButtons(0).empty());
}

} // namespace
