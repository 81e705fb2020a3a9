// The main window's pieces that run in this process: pages, the support
// dialog and the message that ends a pending standard dialog first.
#include "res/ResourceIds.h"
#include "ui/ContainerForm.h"
#include "ui/SupportForm.h"
#include "ui/WindowMessage.h"

#include <gtest/gtest.h>

namespace {

using namespace Gdiplus;

class MainForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session_.Started());
        ASSERT_TRUE(host_.Create(L"VeltraMainFormTest", "主窗口"));
    }

    static ARGB Pixel(Bitmap& b, int x, int y)
    {
        Color c;
        b.GetPixel(x, y, &c);
        return c.GetValue();
    }

    TGdiPlusSession session_;
    TBaseForm host_;
};

TEST_F(MainForm, PageFillsItsHostAndPaintsItsBackgroundPicture)
{
    TContainerForm page;
    ASSERT_TRUE(page.Create(L"VeltraPageTest", host_.Handle(), host_.Caption()));
    EXPECT_EQ(page.Caption(), "主窗口");
    EXPECT_FALSE(page.Visible());
    RECT r{};
    GetClientRect(page.Handle(), &r);
    EXPECT_EQ(r.right, host_.ClientWidth());
    EXPECT_EQ(r.bottom, host_.ClientHeight());

    const auto render = [&](Bitmap& bitmap) {
        Graphics g(&bitmap);
        g.Clear(Color(255, 255, 0, 255));
        page.Render(g);
    };
    Bitmap plain(r.right, r.bottom, PixelFormat32bppARGB);
    render(plain);
    EXPECT_EQ(Pixel(plain, 10, 10), page.Color.GetValue()) << "no picture: the ground colour";

    ASSERT_TRUE(page.SetBackground("PAGEUSB"));
    EXPECT_EQ(page.Background(), "PAGEUSB");
    // A missing picture keeps the one shown.
    EXPECT_FALSE(page.SetBackground("NOSUCHPICTURE"));
    EXPECT_EQ(page.Background(), "PAGEUSB");
    Bitmap pictured(r.right, r.bottom, PixelFormat32bppARGB);
    render(pictured);
    const auto picture = LoadPngResource(GetModuleHandleW(nullptr), L"PAGEUSB");
    ASSERT_NE(picture, nullptr);
    // The picture is drawn over the whole page in place of the ground colour.
    EXPECT_NE(Pixel(pictured, 10, 10), page.Color.GetValue());
    EXPECT_EQ(Pixel(pictured, 10, 10) >> 24, 0xFFu);
}

TEST_F(MainForm, SupportDialogShowsOnlyItsCloseButtonCentredOnItsOwner)
{
    SetWindowPos(host_.Handle(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    TSupportForm support;
    ASSERT_TRUE(support.Create(host_.Handle()));
    EXPECT_EQ(support.ClientWidth(), 480);
    EXPECT_EQ(support.ClientHeight(), 300);
    EXPECT_EQ(support.Caption(), "关于我们");
    EXPECT_TRUE(support.btnClose.Visible());
    EXPECT_FALSE(support.btnMenu.Visible());
    EXPECT_FALSE(support.btnMin.Visible());
    RECT owner{}, own{};
    GetWindowRect(host_.Handle(), &owner);
    GetWindowRect(support.Handle(), &own);
    EXPECT_EQ((own.left + own.right) / 2, (owner.left + owner.right) / 2);
    EXPECT_EQ((own.top + own.bottom) / 2, (owner.top + owner.bottom) / 2);

    // The close button ends its modal run.
    PostMessageW(support.btnClose.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(support.btnClose.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(support.ShowModal(), IDCANCEL);
}

// Runs while the first message box waits: the second message, which ends it.
HWND messageOwner = nullptr;
int secondResult = 0;

// A visible standard dialog of this thread.
HWND VisibleDialog()
{
    struct TSearch {
        HWND found;
    } search{nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(param);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (IsWindowVisible(window) && lstrcmpW(name, L"#32770") == 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void CALLBACK AnswerSecond(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    // The second box is the owner's last active pop-up now.
    HWND second = GetLastActivePopup(messageOwner);
    if (second != messageOwner)
        EndDialog(second, IDOK);
}

void CALLBACK ShowSecond(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    SetTimer(nullptr, 0, 100, AnswerSecond);
    secondResult = ShowWindowMessage(messageOwner, messageOwner, "第二条消息", MB_OK, "标题");
}

// A safety net: a box that is still open after a while is ended with Cancel.
void CALLBACK EndStragglers(HWND, UINT, UINT_PTR, DWORD)
{
    if (HWND left = VisibleDialog())
        EndDialog(left, IDCANCEL);
}

TEST_F(MainForm, MessageEndsAPendingStandardDialogWithNoFirst)
{
    messageOwner = host_.Handle();
    secondResult = 0;
    const UINT_PTR net = SetTimer(nullptr, 0, 5000, EndStragglers);
    SetTimer(nullptr, 0, 100, ShowSecond);
    // The first question, left open: the second message ends it with "No".
    const int first = MessageBoxW(host_.Handle(), L"第一个问题", L"标题", MB_YESNO);
    KillTimer(nullptr, net);
    EXPECT_EQ(first, IDNO);
    EXPECT_EQ(secondResult, IDOK);
}

} // namespace
