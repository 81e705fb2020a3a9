/*
 * Tests a modal custom message box by steering it from a thread timer, since a modal run blocks
 * the test thread. SetUp points the global seen at the fixture's record, shortens the countdown
 * tick and starts Watch every 10 ms. The dialog's own message loop then dispatches Watch, which
 * finds the dialog by window class, records its controls once, optionally clicks, and logs each
 * new caption of the counting button. TearDown restores the tick and clears seen.
 */
#include "ui/MessageBoxEx.h"
#include "platform/win32/WinText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a watcher saw of the dialog while it ran modally.
struct TSeen {
    std::vector<std::wstring> CountCaptions; // the counting button's caption at each look
    std::vector<std::wstring> Buttons;       // visible buttons' captions, first look
    std::vector<std::wstring> Checks;        // check boxes' captions, first look
    int Looks = 0;
    bool ClickSecondCheck = false;
    bool PressFirstButton = false;
};
// Timer callbacks can reach the fixture only through this global; it is null outside a test, so a
// stray tick returns at once.
TSeen* seen = nullptr;

HWND FindDialog()
{
    return FindWindowW(TMessageBoxEx::kWindowClass, nullptr);
}

std::wstring Text(HWND window)
{
    wchar_t buffer[256] = {};
    GetWindowTextW(window, buffer, 256);
    return buffer;
}

BOOL CALLBACK Collect(HWND child, LPARAM)
{
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Button") != 0)
        return TRUE;
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    // The low four style bits hold a button's type, so masking with 0xF tells auto check boxes
    // from push buttons; check boxes are recorded whether visible or not.
    if ((style & 0xF) == BS_AUTOCHECKBOX)
        seen->Checks.push_back(Text(child));
    else if (IsWindowVisible(child))
        seen->Buttons.push_back(Text(child));
    return TRUE;
}

// A thread timer: the dialog's own message loop dispatches it while it runs.
void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = FindDialog();
    if (!dialog || !seen)
        return;
    // The post-increment makes only the first tick collect controls and click; every later tick
    // just follows the counting caption.
    if (seen->Looks++ == 0) {
        EnumChildWindows(dialog, Collect, 0);
        if (seen->ClickSecondCheck) {
            HWND second = GetDlgItem(dialog, 1001);
            SendMessageW(second, BM_CLICK, 0, 0);
        }
        if (seen->PressFirstButton)
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(mrYes, BN_CLICKED), 0);
    }
    HWND counting = MessageBoxEx.CountButton;
    if (counting) {
        const std::wstring caption = Text(counting);
        // Only changes are appended, so with a 10 ms watch and a 60 ms tick each countdown step
        // appears once, from 稍后(5) to 稍后(1).
        if (seen->CountCaptions.empty() || seen->CountCaptions.back() != caption)
            seen->CountCaptions.push_back(caption);
    }
}

class MessageBoxExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen = &seen_;
        saved_ = MessageBoxEx.TickInterval;
        // Five ticks of 60 ms end the countdown in about 0.3 s.
        MessageBoxEx.TickInterval = 60; // a fast second
        watch_ = SetTimer(nullptr, 0, 10, Watch);
    }
    void TearDown() override
    {
        KillTimer(nullptr, watch_);
        MessageBoxEx.TickInterval = saved_;
        seen = nullptr;
    }
    TSeen seen_;
    UINT_PTR watch_ = 0;
    UINT saved_ = 0;
};

TEST_F(MessageBoxExTest, CountDownPressesItsButtonAfterFiveTicksAndReturnsCheckStates)
{
    seen_.ClickSecondCheck = true;
    MessageBoxEx.CheckStates = {true, false, false, true};
    const int result =
        MessageBoxEx.Show("提示", "此功能需要下载所需组件才能正常工作。", 2,
                          {"不再显示(&S)", "备份驱动|还原系统后自动安装\r\n", "  ", "桌面"}, {"下载", "稍后"},
                          mbYes | mbNo | mbCancel, TMsgDlgType::mtInformation);
    // After five ticks the counting button 稍后 presses itself, giving the second button's mrNo.
    EXPECT_EQ(result, mrNo) << "the second button counted down and was pressed";
    EXPECT_EQ(MessageBoxEx.Elapsed, 5);
    EXPECT_EQ(seen_.Buttons, (std::vector<std::wstring>{L"下载", L"稍后(5)"}))
        << "the third button is hidden";
    EXPECT_EQ(seen_.Checks, (std::vector<std::wstring>{L"不再显示(&S)", L"备份驱动", L"桌面"}));
    EXPECT_EQ(seen_.CountCaptions,
              (std::vector<std::wstring>{L"稍后(5)", L"稍后(4)", L"稍后(3)", L"稍后(2)", L"稍后(1)"}));
    // The second box was clicked; the blank text had no box and keeps its state.
    EXPECT_EQ(MessageBoxEx.CheckStates, (std::vector<bool>{true, true, false, true}));
    // After the dialog closes, the counting button handle and the timer are both cleared.
    EXPECT_EQ(MessageBoxEx.CountButton, nullptr);
    EXPECT_EQ(MessageBoxEx.Timer, 0u);
}

TEST_F(MessageBoxExTest, ShowWithCheckCarriesTheStateInAndOut)
{
    seen_.PressFirstButton = true;
    MessageBoxEx.CheckState = true;
    const int result = MessageBoxEx.ShowWithCheck("", "文字", 0, "不再显示(&S)", {"确定(&O)"}, mbYes,
                                                  TMsgDlgType::mtWarning);
    EXPECT_EQ(result, mrYes);
    EXPECT_TRUE(MessageBoxEx.CheckState);
    EXPECT_EQ(seen_.Buttons, (std::vector<std::wstring>{L"确定(&O)"}));
    EXPECT_EQ(seen_.Checks, (std::vector<std::wstring>{L"不再显示(&S)"}));
    EXPECT_TRUE(seen_.CountCaptions.empty());
}

} // namespace
