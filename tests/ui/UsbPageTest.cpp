// The USB page as a window: its controls, their places, the placeholder, and
// the presenter's requests carried out on real windows.
#include "platform/win32/WinText.h"
#include "ui/UsbDevice.h"
#include "ui/controls/BaseForm.h"
#include "ui/logic/UsbPageTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One 8 GiB stick that passes every check and fits everything.
class TOneStick : public IUsbPageModel {
public:
    // One "make" entry is added per QueueMake call, so the test can check that exactly one make
    // was queued after the confirmation.
    std::vector<std::string> queued;

    // 8589934592 is 8 × 1073741824, shown as "8.0 GB" in the list text the make test expects, so
    // changing these fields changes that expectation.
    std::vector<TUsbDisk> Disks() override { return {{1, "Kingston DT", 2, 8589934592, {"E:"}}}; }
    bool WindowsDriveHasSpace(std::uint64_t) override { return true; }
    bool InUse(std::uint32_t) override { return false; }
    std::vector<std::string> DiskLetters(std::uint32_t) override { return {"E:"}; }
    std::string ProgramDrive() override { return "C:"; }
    std::uint8_t CheckCapacity(std::uint32_t) override { return 0; }
    bool ExFatSupported(std::string&) override { return true; }
    std::string NewJobCode() override { return "00"; }
    std::uint8_t DefaultScheme() override { return 0; }
    // Only make is recorded; the other queue calls do nothing, because only the make button is
    // clicked.
    void QueueMake(std::uint32_t, const TMakeSettings&, const std::string&, std::uint8_t) override
    {
        queued.push_back("make");
    }
    void QueueUpgrade(std::uint32_t, const std::string&) override {}
    void QueueRestoreSpace(std::uint32_t) override {}
    void QueueTestBoot(std::uint32_t, std::uint8_t) override {}
    void QueueCustomise() override {}
};

// Texts longer than 255 wide characters are cut off; the result goes through Narrow so it can be
// compared with the narrow literals.
std::string WindowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return Narrow(text);
}

// Counts items with CB_GETCOUNT and reads each one into a 256-character buffer, so item texts must
// be shorter than that.
std::vector<std::string> ListItems(HWND list)
{
    std::vector<std::string> items;
    const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(Narrow(text));
    }
    return items;
}

// Returns -1 when no item is selected.
int Selected(HWND list)
{
    return static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
}

class UsbPageWindow : public ::testing::Test {
protected:
    // An ASSERT here stops the test if GDI+ did not start or either window was not created, so no
    // test runs against a missing window.
    void SetUp() override
    {
        ASSERT_TRUE(session_.Started());
        ASSERT_TRUE(host_.Create(L"VeltraUsbPageTest", "Veltra U盘启动工具", nullptr, 716, 424));
        ASSERT_TRUE(page_.Create(host_.Handle(), host_.Caption()));
    }

    // Members are destroyed in reverse order, so the page goes first, then the host, and the GDI+
    // session outlives both windows.
    TGdiPlusSession session_;
    TBaseForm host_;
    TUSBDevice page_;
};

TEST_F(UsbPageWindow, ControlsExistWithTheirChoicesAndThePlaceholder)
{
    wchar_t name[32] = {};
    GetClassNameW(page_.Handle(), name, 32);
    EXPECT_STREQ(name, L"TUSBDevice");
    EXPECT_EQ(ListItems(page_.cbbUSBDevice), std::vector<std::string>{kUsbPlaceholder});
    EXPECT_EQ(Selected(page_.cbbUSBDevice), 0);
    EXPECT_EQ(ListItems(page_.cbbUSBMode), (std::vector<std::string>{"USB-HDD", "USB-ZIP"}));
    EXPECT_EQ(Selected(page_.cbbUSBMode), 0);
    EXPECT_EQ(ListItems(page_.cbbFileSystem), (std::vector<std::string>{"FAT32", "ExFat", "NTFS"}));
    // Index 2 is NTFS, the preselected format.
    EXPECT_EQ(Selected(page_.cbbFileSystem), 2);

    EXPECT_EQ(page_.btnMake.Width(), 180);
    EXPECT_EQ(page_.btnMake.Height(), 60);
    EXPECT_EQ(page_.btnMake.FontSize, 12);
    for (TImageButton* button :
         {&page_.btnMake, &page_.btnUpdate, &page_.btnReset, &page_.btnTest, &page_.btnCustom}) {
        EXPECT_TRUE(button->Visible());
        EXPECT_FALSE(WindowText(button->Handle()).empty());
    }
    EXPECT_EQ(page_.lblDevice.Text(), "选择U盘：");
    EXPECT_EQ(page_.lblMode.Text(), "模式：");
    EXPECT_EQ(page_.lblFileSystem.Text(), "格式：");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(page_.lblHints[i].Text(), kHintLines[i]);
    EXPECT_FALSE(page_.lblStatus.Visible());
    EXPECT_FALSE(page_.imgScanning.Visible());

    ASSERT_EQ(GetMenuItemCount(page_.pmTest), 3);
    const char* tests[] = {"BIOS", "UEFI 64位", "UEFI 32位"};
    for (int i = 0; i < 3; ++i) {
        wchar_t text[32] = {};
        GetMenuStringW(page_.pmTest, i, text, 32, MF_BYPOSITION);
        EXPECT_EQ(Narrow(text), tests[i]);
    }
}

// Every control lies inside the page and none covers another.
TEST_F(UsbPageWindow, ControlsFitThePageWithoutOverlapping)
{
    RECT pageRect{};
    GetClientRect(page_.Handle(), &pageRect);
    std::vector<std::pair<std::string, RECT>> placed;
    // Walks only the page's direct children, in z-order; controls nested inside a child are not
    // checked.
    for (HWND child = GetWindow(page_.Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        // Converts screen coordinates to the page's client coordinates, treating the RECT as two
        // POINTs.
        MapWindowPoints(nullptr, page_.Handle(), reinterpret_cast<POINT*>(&r), 2);
        const std::string label = WindowText(child);
        EXPECT_GE(r.left, 0) << label;
        EXPECT_GE(r.top, 0) << label;
        EXPECT_LE(r.right, pageRect.right) << label;
        EXPECT_LE(r.bottom, pageRect.bottom) << label;
        // Each child is checked against all earlier ones, so every pair is tested once; rectangles
        // that only touch do not intersect, because right and bottom are exclusive.
        for (const auto& [other, o] : placed) {
            RECT both{};
            EXPECT_FALSE(IntersectRect(&both, &r, &o)) << label << " covers " << other;
        }
        placed.push_back({label, r});
    }
    // A minimum count keeps the test from passing with nothing to check if the controls were not
    // created.
    EXPECT_GE(placed.size(), 17u);
}

// Closes the make question when it shows, noting its text and default button.
std::string askedText;
// These are globals because the timer callback takes no user data.
LRESULT askedDefault = 0;
HWND askingPage = nullptr;

// Runs inside the message box's modal loop. Until the page root's last active popup has the dialog
// class, it returns and waits for the next tick; then it kills its own timer so it acts only once.
void CALLBACK AnswerMakeQuestion(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND box = GetLastActivePopup(GetAncestor(askingPage, GA_ROOT));
    wchar_t name[16] = {};
    GetClassNameW(box, name, 16);
    if (lstrcmpW(name, L"#32770") != 0)
        return;
    KillTimer(nullptr, id);
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512); // the box's text
    askedText = Narrow(text);
    // The default button is the one drawn as such (wine's DM_GETDEFID keeps answering the first).
    for (int button : {IDOK, IDCANCEL}) {
        // Reads the button style instead of asking the dialog for its default ID.
        if ((GetWindowLongW(GetDlgItem(box, button), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            askedDefault = button;
    }
    // Answers OK, so the make goes ahead.
    EndDialog(box, IDOK);
}

TEST_F(UsbPageWindow, AMakeAsksWithCancelFirstThenLocksThePageUntilItEnds)
{
    TOneStick model;
    page_.Presenter().SetModel(&model);
    page_.Presenter().DisksRefreshed();
    EXPECT_EQ(ListItems(page_.cbbUSBDevice), std::vector<std::string>{"(hd1) E: Kingston DT (8.0 GB)"});

    askingPage = page_.Handle();
    askedText.clear();
    askedDefault = 0;
    // A thread timer with no window and ID 0 lets the system pick the ID, which the callback
    // receives. It fires every 50 ms inside the modal loop that Click enters.
    SetTimer(nullptr, 0, 50, AnswerMakeQuestion);
    // Blocks until the callback closes the box.
    page_.btnMake.Click();
    EXPECT_NE(askedText.find("您确定要继续制作吗？"), std::string::npos) << askedText;
    EXPECT_EQ(askedDefault, IDCANCEL);
    ASSERT_EQ(model.queued, std::vector<std::string>{"make"});
    for (HWND control :
         {page_.cbbUSBDevice, page_.cbbFileSystem, page_.btnMake.Handle(), page_.btnCustom.Handle()})
        EXPECT_FALSE(IsWindowEnabled(control));

    // Step 1 of 4 gives the 25% in the status text.
    page_.Presenter().ProgressReported(0, 3, 1, 4, "正在写入");
    EXPECT_TRUE(page_.lblStatus.Visible());
    EXPECT_EQ(page_.lblStatus.Text(), "25% 正在写入");
    EXPECT_TRUE(page_.imgScanning.Running());
    EXPECT_TRUE(page_.imgScanning.Visible());

    // The spinner turns on its timer.
    const int first = page_.imgScanning.Step();
    // Pumps messages for up to 2 seconds, so the spinner's timer messages get dispatched; the loop
    // stops as soon as the step changes.
    const DWORD until = GetTickCount() + 2000;
    MSG msg;
    while (page_.imgScanning.Step() == first && GetTickCount() < until) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(10);
    }
    EXPECT_NE(page_.imgScanning.Step(), first);

    page_.Presenter().UpgradeDone(false, "");
    EXPECT_TRUE(IsWindowEnabled(page_.btnMake.Handle()));
    // Unbinds the model before the local model is destroyed, since the fixture's page outlives it.
    page_.Presenter().SetModel(nullptr);
}

} // namespace
