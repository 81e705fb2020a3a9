/*
 * Computes the geometry and button data of the message box with options from plain numbers, with
 * no window involved. ParseCheckTexts turns the caller's check texts into boxes and maps each back
 * to its source index. LayOutBaseDialog builds the standard icon, text and button layout from font
 * metrics. ApplyOptions then fits the box rows between text and buttons, hides the buttons without
 * a caption and re-centres the rest. TCountDown counts one button's ticks, and the last three
 * functions supply the standard buttons, titles and the default button.
 */
#include "engine/MessageBoxLayout.h"

#include <algorithm>

namespace {

// Also the gap between buttons once ApplyOptions re-centres them.
constexpr int kCheckGap = 12; // between boxes, and between rows
constexpr int kFirstRowHeight = 36;
constexpr int kFurtherRowHeight = 24;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strips only the four IsBlank characters; text that is all blank becomes empty.
std::string Trim(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Dialog units to pixels of the dialog's font, as the standard dialogs do.
int HorzUnits(int units, int averageCharWidth)
{
    // Integer division truncates: 8 units at an average width of 6 give 8*6/4 = 12 pixels.
    return units * averageCharWidth / 4;
}
int VertUnits(int units, int charHeight)
{
    return units * charHeight / 8;
}

} // namespace

TCheckItems ParseCheckTexts(const std::vector<std::string>& checkTexts)
{
    TCheckItems result;
    // Source keeps the caller's index across skipped texts: {"A", " ", "B"} gives two items with
    // Source {0, 2}.
    for (size_t i = 0; i < checkTexts.size(); ++i) {
        const std::string& text = checkTexts[i];
        if (Trim(text).empty())
            continue;
        TCheckItem item;
        // Only the first "|" splits, so any later "|" stays in the hint.
        const size_t bar = text.find('|');
        if (bar != std::string::npos) {
            item.Caption = Trim(text.substr(0, bar));
            item.Hint = Trim(text.substr(bar + 1));
        } else {
            item.Caption = Trim(text);
        }
        // Tested on the untrimmed text, so a "\r\n" that Trim removed from the caption still ends
        // the row; a lone "\n" does not.
        item.EndsRow = text.find("\r\n") != std::string::npos;
        result.Items.push_back(std::move(item));
        result.Source.push_back(i);
    }
    return result;
}

int CheckExtraHeight(const TCheckItems& checks)
{
    if (checks.Items.empty())
        return 0;
    // Example: three boxes with breaks after the first and the third give 36 + 24 = 60.
    int height = kFirstRowHeight;
    // The last box's break starts no row: nothing follows it.
    for (size_t i = 0; i + 1 < checks.Items.size(); ++i)
        if (checks.Items[i].EndsRow)
            height += kFurtherRowHeight;
    return height;
}

TDialogLayout LayOutBaseDialog(const TBaseDialogInput& in)
{
    const int margin = HorzUnits(8, in.AverageCharWidth);
    const int vertMargin = VertUnits(8, in.CharHeight);
    const int horzSpacing = HorzUnits(10, in.AverageCharWidth);
    const int vertSpacing = VertUnits(10, in.CharHeight);
    const int buttonSpacing = HorzUnits(4, in.AverageCharWidth);
    const int buttonHeight = VertUnits(14, in.CharHeight);
    // Every button as wide as the widest caption needs, at least the standard width.
    int buttonWidth = HorzUnits(50, in.AverageCharWidth);
    // Example: at width 6 the standard 50 units are 75 pixels; a caption of 80 needs 80 + 12 = 92,
    // so every button becomes 92 wide.
    for (int w : in.ButtonTextWidths)
        buttonWidth = std::max(buttonWidth, w + 2 * in.AverageCharWidth);

    TDialogLayout out;
    const int iconSpace = in.IconSize > 0 ? in.IconSize + horzSpacing : 0;
    const int iconTextWidth = iconSpace + in.TextWidth;
    const int iconTextHeight = std::max(in.IconSize, in.TextHeight);
    const int count = static_cast<int>(in.ButtonTextWidths.size());
    // Example: two buttons of 75 with a spacing of 6 (4 units at width 6) make a group 156 wide.
    const int groupWidth = count > 0 ? count * buttonWidth + (count - 1) * buttonSpacing : 0;

    out.ClientWidth = std::max(iconTextWidth, groupWidth) + 2 * margin;
    out.ClientHeight = iconTextHeight + vertSpacing + buttonHeight + 2 * vertMargin;
    if (in.IconSize > 0)
        out.Icon = {margin, vertMargin, in.IconSize, in.IconSize};
    out.Text = {margin + iconSpace, vertMargin, in.TextWidth, in.TextHeight};
    const int buttonTop = vertMargin + iconTextHeight + vertSpacing;
    // Centres the group in the client width; the wider of text and group already set that width.
    int x = (out.ClientWidth - groupWidth) / 2;
    for (int i = 0; i < count; ++i) {
        out.Buttons.push_back({x, buttonTop, buttonWidth, buttonHeight});
        out.ButtonVisible.push_back(true);
        x += buttonWidth + buttonSpacing;
    }
    return out;
}

TDialogLayout ApplyOptions(TDialogLayout layout, size_t captionCount, const TCheckItems& checks,
                           const std::vector<int>& checkCaptionWidths, int checkHeight)
{
    // Without buttons, the boxes start at the old bottom of the client area.
    const int oldButtonTop = layout.Buttons.empty() ? layout.ClientHeight : layout.Buttons.front().Top;

    // Boxes flow left to right; a text with a line break ends its row.
    const int left = layout.Text.Left;
    int x = left, y = oldButtonTop;
    int widest = 0;
    bool severalRows = false;
    std::vector<int> column(checks.Items.size());
    int col = 0;
    layout.Checks.clear();
    for (size_t i = 0; i < checks.Items.size(); ++i) {
        // A box is its caption plus a square of checkHeight; a missing measured width counts as 0.
        const int width = (i < checkCaptionWidths.size() ? checkCaptionWidths[i] : 0) + checkHeight;
        widest = std::max(widest, width);
        layout.Checks.push_back({x, y, width, checkHeight});
        column[i] = col++;
        x += width + kCheckGap;
        if (checks.Items[i].EndsRow && i + 1 < checks.Items.size()) {
            severalRows = true;
            x = left;
            y += checkHeight + kCheckGap;
            col = 0;
        }
    }
    // Several rows read as a table: every box takes the column of the widest.
    if (severalRows)
        for (size_t i = 0; i < layout.Checks.size(); ++i)
            layout.Checks[i].Left = left + column[i] * (widest + kCheckGap);

    int rowRight = left, boxesBottom = oldButtonTop;
    for (const TBoxRect& box : layout.Checks) {
        rowRight = std::max(rowRight, box.Right());
        boxesBottom = std::max(boxesBottom, box.Bottom());
    }
    // Boxes taller than the usual 17 pixels (large fonts) would reach into the
    // buttons with the fixed row heights; then the rows get their full height.
    int extra = CheckExtraHeight(checks);
    // The real extent wins when it is larger. Two rows of 20-pixel boxes reach 20 + 12 + 20 + 12 =
    // 64 below the old button top, which beats the fixed 60; one such row needs 32, so the fixed
    // 36 stays.
    if (!layout.Checks.empty())
        extra = std::max(extra, boxesBottom + kCheckGap - oldButtonTop);
    // Hidden buttons keep their old place; only the visible ones move down.
    for (size_t i = 0; i < layout.Buttons.size(); ++i) {
        // Without captions a dialog would have no button at all; keep the standard ones.
        if (captionCount == 0 || i < captionCount)
            layout.Buttons[i].Top += extra;
        else
            layout.ButtonVisible[i] = false;
    }
    layout.ClientHeight += extra;
    // Gives the right edge of the widest row the same margin as the text's left edge.
    layout.ClientWidth = std::max(layout.ClientWidth, 2 * left + (rowRight - left));

    // The visible buttons, centred as one group.
    std::vector<size_t> visible;
    for (size_t i = 0; i < layout.Buttons.size(); ++i)
        if (layout.ButtonVisible[i])
            visible.push_back(i);
    if (!visible.empty()) {
        // Every visible button steps by the last visible button's width, because LayOutBaseDialog
        // gives all buttons one width.
        const int step = layout.Buttons[visible.back()].Width + kCheckGap;
        const int groupWidth = static_cast<int>(visible.size()) * step - kCheckGap;
        int bx = (layout.ClientWidth - groupWidth) / 2;
        for (size_t i : visible) {
            layout.Buttons[i].Left = bx;
            bx += step;
        }
    }
    return layout;
}

std::string CountDownCaption(const std::string& caption, int remaining)
{
    return caption + "(" + std::to_string(remaining) + ")";
}

TCountDown::TCountDown(std::string caption, int countDown)
    : caption_(std::move(caption)), countDown_(countDown)
{
}

std::string TCountDown::Caption() const
{
    // Clamped at 0: a count of 5 after two ticks reads "OK(3)", and after seven it reads "OK(0)".
    return CountDownCaption(caption_, std::max(0, countDown_ - elapsed_));
}

bool TCountDown::Tick()
{
    // Once pressed, further ticks return false, so the press is reported only once.
    if (pressed_)
        return false;
    ++elapsed_;
    // At or past the count, so a count of 0 or less still ends at the first tick.
    pressed_ = elapsed_ >= countDown_;
    return pressed_;
}

std::vector<TStandardButton> StandardButtons(TMsgDlgButtons buttons)
{
    // The table order is the creation order, whatever the order of the flags in the set.
    static const TStandardButton all[] = {
        {mbYes, mrYes, "是(&Y)"},
        {mbNo, mrNo, "否(&N)"},
        {mbOK, mrOk, "确定"},
        {mbCancel, mrCancel, "取消"},
        {mbAbort, mrAbort, "中止(&A)"},
        {mbRetry, mrRetry, "重试(&R)"},
        {mbIgnore, mrIgnore, "忽略(&I)"},
        {mbAll, mrAll, "全部(&A)"},
        {mbNoToAll, mrNoToAll, "全否(&O)"},
        {mbYesToAll, mrYesToAll, "全是(&A)"},
        {mbHelp, mrHelp, "帮助(&H)"},
        {mbClose, mrClose, "关闭(&C)"},
    };
    std::vector<TStandardButton> result;
    for (const TStandardButton& b : all)
        if (buttons & b.Button)
            result.push_back(b);
    return result;
}

std::string DialogTypeTitle(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return "警告";
    case TMsgDlgType::mtError:
        return "错误";
    case TMsgDlgType::mtInformation:
        return "信息";
    case TMsgDlgType::mtConfirmation:
        return "确认";
    case TMsgDlgType::mtCustom:
        break;
    }
    // mtCustom, and any value outside the enum, gets no title.
    return "";
}

size_t DefaultButtonIndex(const std::vector<TStandardButton>& buttons)
{
    // OK is preferred over Yes; with neither present, and also for an empty list, the answer is 0.
    for (TMsgDlgBtn wanted : {mbOK, mbYes})
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].Button == wanted)
                return i;
    return 0;
}
