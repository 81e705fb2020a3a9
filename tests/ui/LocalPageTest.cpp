// The local page as a window: its controls, their places and defaults, and the
// presenter's requests carried out on real windows.
#include "platform/win32/WinText.h"
#include "ui/LocalForm.h"
#include "ui/controls/BaseForm.h"
#include "ui/logic/LocalPageTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A BIOS or UEFI machine with C: (Windows) and D:; records what was queued.
class TTwoVolumes : public ILocalPageModel {
public:
    // Makes IsUefi true, so the presenter takes the UEFI paths.
    bool uefi = false;
    bool installed = false;
    // Each install the presenter queues is kept here, in order, so the request fields can be
    // checked.
    std::vector<TLocalInstallRequest> installs;

    std::vector<TLocalVolume> Volumes() override
    {
        std::vector<TLocalVolume> volumes(2);
        for (int i = 0; i < 2; ++i) {
            // 256 GiB disks, each with 10 GiB free; the list shows that as "可用空间：10.0 GB".
            volumes[i].DiskSize = 256ull << 30;
            volumes[i].Letter = i == 0 ? "C:" : "D:";
            volumes[i].FileSystem = "NTFS";
            volumes[i].Free = 10ull << 30;
            volumes[i].Windows = i == 0;
            // Each volume gets its own partition object, so the two entries share nothing.
            volumes[i].Partition = std::make_shared<TPartitionInfo>();
        }
        return volumes;
    }
    // Always reports space, so an install is never refused for lack of room.
    bool WindowsDriveHasSpace(std::uint64_t) override { return true; }
    bool IsUefi() override { return uefi; }
    std::uint8_t WinPEVer() override { return 3; }
    bool Installed() override { return installed; }
    void SetInstalled(bool value) override { installed = value; }
    bool TaskPending() override { return false; }
    void QueueInstall(const TLocalInstallRequest& request) override { installs.push_back(request); }
    void QueueRemove(const TLocalRemoveRequest&) override {}
    void QueueCustomise() override {}
};

// Text beyond 255 wide characters is cut off by the buffer.
std::string WindowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return Narrow(text);
}

std::vector<std::string> ListItems(HWND list)
{
    std::vector<std::string> items;
    // Each item is read into a 256-character buffer, so longer items would overrun it.
    const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(Narrow(text));
    }
    return items;
}

int Selected(HWND list)
{
    // CB_GETCURSEL yields −1 when nothing is selected.
    return static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
}

// Answers the next standard message box of the page's window with OK, noting its text.
std::vector<std::string> answered;
HWND askingPage = nullptr;

void CALLBACK AnswerBox(HWND, UINT, UINT_PTR id, DWORD)
{
    // The page's root window and its last active popup find the box the page opened. Anything
    // other than the standard dialog class #32770 is skipped, and the timer keeps running.
    HWND box = GetLastActivePopup(GetAncestor(askingPage, GA_ROOT));
    wchar_t name[16] = {};
    GetClassNameW(box, name, 16);
    if (lstrcmpW(name, L"#32770") != 0)
        return;
    // The timer stops once a box is found, before the box is ended.
    KillTimer(nullptr, id);
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512); // the box's text
    answered.push_back(Narrow(text));
    // Ends the box as if OK was pressed, so the code that opened it goes on with IDOK.
    EndDialog(box, IDOK);
}

// Runs action with every box it shows answered OK; the boxes' texts.
template <class TAction> std::vector<std::string> AnsweringBoxes(HWND page, TAction action)
{
    askingPage = page;
    answered.clear();
    // A thread timer with no window fires only from a message loop. The box's own modal loop,
    // running inside action, dispatches it.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerBox);
    action();
    KillTimer(nullptr, timer);
    return answered;
}

class LocalPageWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session_.Started());
        ASSERT_TRUE(host_.Create(L"VeltraLocalPageTest", "Veltra U盘启动工具", nullptr, 716, 424));
        ASSERT_TRUE(page_.Create(host_.Handle(), host_.Caption()));
    }
    // The test's local model is gone by the time TearDown runs, so the presenter's pointer to it
    // is cleared here.
    void TearDown() override { page_.Presenter().SetModel(nullptr); }

    TGdiPlusSession session_;
    TBaseForm host_;
    TLocalForm page_;
};

TEST_F(LocalPageWindow, ControlsExistWithTheirDefaults)
{
    wchar_t name[32] = {};
    GetClassNameW(page_.Handle(), name, 32);
    EXPECT_STREQ(name, L"TLocalForm");
    EXPECT_TRUE(ListItems(page_.cbbPartition).empty());
    EXPECT_EQ(ListItems(page_.cbbHotkey), (std::vector<std::string>{"F7", "F8", "F9", "F10", "F11", "F12"}));
    // Index 4 of F7 to F12 is F11.
    EXPECT_EQ(Selected(page_.cbbHotkey), 4);
    EXPECT_FALSE(IsWindowEnabled(page_.cbbHotkey)) << "the boot menu is chosen";
    EXPECT_EQ(ListItems(page_.cbbWaitTime), (std::vector<std::string>{"3", "5", "10", "30"}));
    EXPECT_EQ(WindowText(page_.cbbWaitTime), "5");
    EXPECT_TRUE(page_.rbMenu.Checked());
    EXPECT_FALSE(page_.rbHotkey.Checked());
    EXPECT_EQ(page_.rbMenu.Caption, "系统菜单");
    EXPECT_EQ(page_.rbHotkey.Caption, "热键启动");
    EXPECT_EQ(page_.lblBootMethod.Text(), "启动方式：");
    EXPECT_EQ(page_.lblWaitTime.Text(), "等待时间");
    EXPECT_EQ(page_.lblPassword.Text(), "密码：");
    EXPECT_EQ(page_.lblMenuName.Text(), "标题：");
    EXPECT_EQ(page_.edtPassword.Text(), "");
    EXPECT_EQ(page_.edtMenuName.Text(), "Veltra_WinPE");
    EXPECT_EQ(WindowText(page_.btnInstall.Handle()), "一键安装本地模式");
    EXPECT_EQ(WindowText(page_.btnUninstall.Handle()), "卸载");
    EXPECT_FALSE(page_.btnUninstall.Enabled()) << "not installed";
    EXPECT_TRUE(page_.btnCustom.Visible());
    EXPECT_FALSE(page_.lblStatus.Visible());
    EXPECT_FALSE(page_.imgScanning.Visible());
}

// Every control lies inside the page and none covers another.
TEST_F(LocalPageWindow, ControlsFitThePageWithoutOverlapping)
{
    RECT pageRect{};
    GetClientRect(page_.Handle(), &pageRect);
    std::vector<std::pair<std::string, RECT>> placed;
    // Walks only the page's direct children, in z-order. Each is checked against every one placed
    // before it.
    for (HWND child = GetWindow(page_.Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, page_.Handle(), reinterpret_cast<POINT*>(&r), 2);
        const std::string label = WindowText(child);
        EXPECT_GE(r.left, 0) << label;
        EXPECT_GE(r.top, 0) << label;
        EXPECT_LE(r.right, pageRect.right) << label;
        EXPECT_LE(r.bottom, pageRect.bottom) << label;
        for (const auto& [other, o] : placed) {
            RECT both{};
            EXPECT_FALSE(IntersectRect(&both, &r, &o)) << label << " covers " << other;
        }
        placed.push_back({label, r});
    }
    // Exactly 18 child windows are placed on the page.
    EXPECT_EQ(placed.size(), 18u);
}

TEST_F(LocalPageWindow, UefiPutsTheHotKeyBackToTheMenu)
{
    TTwoVolumes model;
    model.uefi = true;
    page_.Presenter().SetModel(&model);
    // On UEFI, choosing the hot key shows one box with kUefiHotkeyText, and the menu choice comes
    // back.
    const auto boxes = AnsweringBoxes(page_.Handle(), [&] { page_.rbHotkey.Click(); });
    EXPECT_EQ(boxes, std::vector<std::string>{kUefiHotkeyText});
    EXPECT_TRUE(page_.rbMenu.Checked());
    EXPECT_FALSE(page_.rbHotkey.Checked());
    EXPECT_FALSE(IsWindowEnabled(page_.cbbHotkey));

    // The password box refuses once it has the focus, after the edit's own notice.
    ShowWindow(host_.Handle(), SW_SHOW);
    // The host and page must be visible, or SetFocus cannot give the password box the focus.
    page_.SetVisible(true);
    const auto refused = AnsweringBoxes(page_.Handle(), [&] {
        SetFocus(page_.edtPassword.EditHandle());
        const DWORD until = GetTickCount() + 2000;
        MSG msg;
        // Messages are dispatched for up to two seconds, until the presenter disables the password
        // box.
        while (page_.edtPassword.Enabled() && GetTickCount() < until) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            Sleep(10);
        }
    });
    EXPECT_EQ(refused, std::vector<std::string>{kUefiPasswordText});
    EXPECT_FALSE(page_.edtPassword.Enabled());
}

TEST_F(LocalPageWindow, AnInstallLocksThePageUntilItEnds)
{
    TTwoVolumes model;
    page_.Presenter().SetModel(&model);
    // Fills the partition list from the model and selects the first entry, C:.
    page_.Presenter().DisksRefreshed();
    EXPECT_EQ(ListItems(page_.cbbPartition),
              (std::vector<std::string>{"C: | 本地磁盘 | NTFS | 可用空间：10.0 GB",
                                        "D: | 本地磁盘 | NTFS | 可用空间：10.0 GB"}));
    EXPECT_EQ(Selected(page_.cbbPartition), 0);
    page_.rbHotkey.Click();
    EXPECT_TRUE(IsWindowEnabled(page_.cbbHotkey));
    SendMessageW(page_.cbbHotkey, CB_SETCURSEL, 1, 0);
    // 12 is not one of the listed times. The typed text still reaches the request as 12.
    SetWindowTextW(page_.cbbWaitTime, L"12");
    // The blanks around the title are trimmed in the queued request.
    page_.edtMenuName.SetText(" 维护 ");

    auto boxes = AnsweringBoxes(page_.Handle(), [&] { page_.btnInstall.Click(); });
    ASSERT_EQ(boxes, std::vector<std::string>{"即将安装到本地硬盘。\r\n您确定要继续吗？"});
    ASSERT_EQ(model.installs.size(), 1u);
    // The hot-key choice gives BootMethod 1, with list index 1, F8, as the key.
    EXPECT_EQ(model.installs[0].BootMethod, 1);
    EXPECT_EQ(model.installs[0].HotKey, "F8");
    EXPECT_EQ(model.installs[0].WaitTime, 12);
    EXPECT_EQ(model.installs[0].MenuTitle, "维护");
    for (HWND control : {page_.cbbPartition, page_.cbbHotkey, page_.cbbWaitTime, page_.btnInstall.Handle(),
                         page_.edtPassword.Handle()})
        EXPECT_FALSE(IsWindowEnabled(control));

    // With 1 and 2 as the fourth and fifth arguments, the status reads 50% and the scanning
    // picture runs.
    page_.Presenter().ProgressReported(0, 5, 1, 2, "正在安装");
    EXPECT_TRUE(page_.lblStatus.Visible());
    EXPECT_EQ(page_.lblStatus.Text(), "50% 正在安装");
    EXPECT_TRUE(page_.imgScanning.Running());

    // An empty message counts as success: the success box shows, the model is marked installed,
    // and the page is unlocked.
    boxes = AnsweringBoxes(page_.Handle(), [&] { page_.Presenter().InstallDone(""); });
    EXPECT_EQ(boxes, std::vector<std::string>{kInstallSuccessText});
    EXPECT_TRUE(model.installed);
    EXPECT_FALSE(page_.lblStatus.Visible());
    // Uninstall is now enabled as well, since the model reports the tool installed.
    for (HWND control : {page_.cbbPartition, page_.cbbHotkey, page_.btnInstall.Handle(),
                         page_.btnUninstall.Handle(), page_.edtPassword.Handle()})
        EXPECT_TRUE(IsWindowEnabled(control));
}

} // namespace
