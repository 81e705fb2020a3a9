// The ready dialog as the Windows view shows it: which of its buttons means a
// restart, and the check box carried in and out.
#include "ui/HandOffView.h"

#include "platform/win32/WinText.h"
#include "ui/MessageBoxEx.h"
#include "ui/logic/HandOffTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the watcher saw of the dialog, and what it does to it on its first look.
struct TReadyDialog {
    std::wstring Press; // caption of the button to click; empty: close the dialog
    bool Untick = false;
    std::wstring Caption;
    std::vector<std::wstring> Texts; // visible buttons and static texts, in creation order
    std::vector<std::wstring> Checks;
    bool Ticked = false;
    int Looks = 0;
};
TReadyDialog* dialog = nullptr;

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
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (lstrcmpiW(cls, L"Button") == 0 && (style & 0xF) == BS_AUTOCHECKBOX) {
        dialog->Checks.push_back(Text(child));
        dialog->Ticked = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
    } else if (IsWindowVisible(child) && !Text(child).empty()) {
        dialog->Texts.push_back(Text(child));
    }
    return TRUE;
}

BOOL CALLBACK PressNamed(HWND child, LPARAM)
{
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Button") == 0 && Text(child) == dialog->Press) {
        SendMessageW(child, BM_CLICK, 0, 0);
        return FALSE;
    }
    return TRUE;
}

// A thread timer: the dialog's own message loop dispatches it while it runs.
void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = FindWindowW(TMessageBoxEx::kWindowClass, nullptr);
    if (!box || !dialog || dialog->Looks++ > 0)
        return;
    dialog->Caption = Text(box);
    EnumChildWindows(box, Collect, 0);
    if (dialog->Untick)
        SendMessageW(GetDlgItem(box, 1000), BM_CLICK, 0, 0);
    if (dialog->Press.empty())
        PostMessageW(box, WM_CLOSE, 0, 0);
    else
        EnumChildWindows(box, PressNamed, 0);
}

TEST(HandOffView, OnlyTheYesButtonRestartsAndTheCheckBoxComesBack)
{
    const struct {
        const char* label;
        std::wstring press;
        bool untick;
        bool restart;
        bool kept;
    } cases[] = {
        {.label = "yes, ticked", .press = L"是(&Y)", .untick = false, .restart = true, .kept = true},
        {.label = "yes, cleared", .press = L"是(&Y)", .untick = true, .restart = true, .kept = false},
        {.label = "no, cleared", .press = L"否(&N)", .untick = true, .restart = false, .kept = false},
        {.label = "closed", .press = L"", .untick = false, .restart = false, .kept = true},
    };
    int restarts = 0;
    TWinHandOffView view(nullptr, nullptr, [&restarts] { ++restarts; });
    const UINT_PTR watch = SetTimer(nullptr, 0, 10, Watch);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TReadyDialog seen;
        seen.Press = c.press;
        seen.Untick = c.untick;
        dialog = &seen;
        bool keep = true;
        const bool restart =
            view.AskWithCheck("系统备份还原", kReadyQuestion, {kReadyYesButton, kReadyNoButton},
                              "启动菜单保留「Veltra_WinPE」(&S)", keep);
        dialog = nullptr;
        EXPECT_EQ(restart, c.restart);
        EXPECT_EQ(keep, c.kept);
        EXPECT_EQ(seen.Caption, L"系统备份还原");
        EXPECT_EQ(seen.Checks, std::vector<std::wstring>{L"启动菜单保留「Veltra_WinPE」(&S)"});
        EXPECT_TRUE(seen.Ticked) << "ticked at first";
        EXPECT_EQ(seen.Texts, (std::vector<std::wstring>{L"准备完成，是否重启计算机并且自动执行该任务？",
                                                         L"是(&Y)", L"否(&N)"}));
    }
    KillTimer(nullptr, watch);
    EXPECT_EQ(restarts, 0) << "the dialog alone never restarts";
    view.RestartAndClose();
    EXPECT_EQ(restarts, 1);
}

} // namespace
