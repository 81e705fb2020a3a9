// The update dialog as a window: its texts, the retry button and the countdown
// carried by the window's own timer messages.
#include "ui/UpdateForm.h"
#include "platform/win32/GdiPlus.h"
#include "platform/win32/WinText.h"
#include "ui/logic/UpdateDialogTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class TCountingModel : public IUpdateDialogModel {
public:
    int retries = 0, stops = 0;
    void Retry() override { ++retries; }
    void StopAll() override { ++stops; }
    bool Online() override { return true; }
};

std::string WindowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return Narrow(text);
}

// Its own visible style: the form itself stays hidden in the test.
bool Shown(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

TDownloadSnapshot Download(bool failed)
{
    TDownloadSnapshot d;
    d.Number = 1;
    d.BatchSize = 2;
    d.Purpose = 1;
    d.Percent = 30;
    d.Failed = failed;
    d.ErrorCode = failed ? 6 : 0;
    d.Module = std::make_shared<TModuleItem>();
    d.Module->Name = "Veltra.exe";
    return d;
}

TEST(UpdateFormWindow, ShowsTheDownloadAndCountsDownToTheRetry)
{
    TGdiPlusSession session;
    ASSERT_TRUE(session.Started());
    TCountingModel model;
    TUpdateForm form(model);
    ASSERT_TRUE(form.Create(nullptr));
    RECT r{};
    GetClientRect(form.Handle(), &r);
    EXPECT_EQ(r.right, 480);
    EXPECT_EQ(r.bottom, 240);
    EXPECT_FALSE(Shown(form.btnRetry.Handle()));

    form.Presenter().Progress(Download(false));
    EXPECT_EQ(form.Caption(), kUpdateProgramTitle);
    EXPECT_EQ(WindowText(form.lblProgress.Handle()), "正在下载 - 1/2");
    EXPECT_EQ(WindowText(form.lblFileName.Handle()), "Veltra.exe");
    EXPECT_EQ(form.ProgressBar1.Position, 30);

    form.Presenter().FailureShown(Download(true));
    EXPECT_EQ(WindowText(form.lblProgress.Handle()), "正在下载 - 1/2  文件全文校验失败");
    EXPECT_TRUE(Shown(form.btnRetry.Handle()));
    EXPECT_TRUE(IsWindowEnabled(form.btnRetry.Handle()));
    // The window's timer drives the countdown; six ticks click the button.
    for (int i = 0; i < 5; ++i)
        SendMessageW(form.Handle(), WM_TIMER, 1, 0);
    EXPECT_EQ(WindowText(form.btnRetry.Handle()), "重试(1)");
    EXPECT_EQ(model.retries, 0);
    SendMessageW(form.Handle(), WM_TIMER, 1, 0);
    EXPECT_EQ(model.retries, 1);
    EXPECT_FALSE(IsWindowEnabled(form.btnRetry.Handle()));
    DestroyWindow(form.Handle());
}

} // namespace
