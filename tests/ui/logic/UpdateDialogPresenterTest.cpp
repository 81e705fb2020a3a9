/*
 * Tests the update dialog's presenter against a view that keeps the last value of each setter and
 * a model that counts its calls. Progress and FailureShown feed it download snapshots, Tick drives
 * a failed file's countdown, and RetryClicked and CloseRequested stand for the user. Each test
 * then reads back the title, progress text, button state and timer from the view, and the retry
 * and stop counts from the model. The presenter keeps state across calls, such as its retry count
 * and whether a close was already decided, so each test's call order matters.
 */
#include "ui/logic/UpdateDialogPresenter.h"

#include "core/Constants.h"
#include "ui/logic/UpdateDialogTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every setter overwrites its field, so assertions see only the latest call; position starts at -1
// so a bar that was never set differs from one set to 0.
class TFakeUpdateView : public IUpdateDialogView {
public:
    std::string title, progress, fileName, button;
    int position = -1;
    bool buttonVisible = false, buttonEnabled = false, timer = false;
    int closes = 0;
    bool closedOk = false;
    std::vector<std::string> questions;
    TPageAnswer answer = TPageAnswer::Ok;

    void SetTitle(const std::string& text) override { title = text; }
    void SetProgressText(const std::string& text) override { progress = text; }
    void SetFileName(const std::string& text) override { fileName = text; }
    void SetPosition(int percent) override { position = percent; }
    void SetRetryButton(bool visible, bool enabled, const std::string& text) override
    {
        buttonVisible = visible;
        buttonEnabled = enabled;
        button = text;
    }
    void SetTimerRunning(bool running) override { timer = running; }
    // The presenter's only question must offer OK and Cancel with the second button as default; a
    // test sets answer before the call to pick the outcome, and questions shows how often it was
    // asked.
    TPageAnswer Ask(const std::string& text, TPageButtons buttons, TPageIcon, bool defaultSecond) override
    {
        EXPECT_EQ(buttons, TPageButtons::OkCancel);
        EXPECT_TRUE(defaultSecond);
        questions.push_back(text);
        return answer;
    }
    // Counting calls lets a test check that the dialog closed once rather than on every tick.
    void Close(bool ok) override
    {
        ++closes;
        closedOk = ok;
    }
};

class TFakeUpdateModel : public IUpdateDialogModel {
public:
    int retries = 0, stops = 0;
    // Starts online; an offline model makes every failure show the network text and a close
    // button.
    bool online = true;
    void Retry() override { ++retries; }
    void StopAll() override { ++stops; }
    bool Online() override { return online; }
};

// One file of a batch, with its position and batch size shown as "number/count" and the module
// name shown as the file name; purpose 0 gives the components title and 1 the program-update
// title.
TDownloadSnapshot Download(int number, int count, std::uint8_t purpose = 0)
{
    TDownloadSnapshot d;
    d.Number = number;
    d.BatchSize = count;
    d.Purpose = purpose;
    d.Module = std::make_shared<TModuleItem>();
    d.Module->Name = "PE 工具";
    return d;
}

TDownloadSnapshot Failure(std::uint8_t code)
{
    // Always the third of three files, so every failure text starts with the 3/3 counter.
    TDownloadSnapshot d = Download(3, 3);
    d.Failed = true;
    d.ErrorCode = code;
    return d;
}

struct UpdateDialog : ::testing::Test {
    TFakeUpdateView view;
    TFakeUpdateModel model;
    TUpdateDialogPresenter presenter{view, model};
};

TEST_F(UpdateDialog, ShowsTheCurrentFileItsCounterAndSpeed)
{
    TDownloadSnapshot d = Download(2, 5);
    d.Percent = 40;
    // 1536 * 1024 bytes per second is 1.5 MiB, shown as 1.5 MB/s after the counter.
    d.Speed = 1536 * 1024;
    presenter.Progress(d);
    EXPECT_EQ(view.title, kDownloadComponentsTitle);
    EXPECT_EQ(view.progress, "正在下载 - 2/5  1.5 MB/s");
    EXPECT_EQ(view.fileName, "PE 工具");
    EXPECT_EQ(view.position, 40);

    // This snapshot has no speed set, so only the counter is shown, and progress never shows the
    // retry button.
    d = Download(1, 1, 1);
    presenter.Progress(d);
    EXPECT_EQ(view.title, kUpdateProgramTitle);
    EXPECT_EQ(view.progress, "正在下载 - 1/1") << "no speed without bytes";
    EXPECT_FALSE(view.buttonVisible);
}

TEST_F(UpdateDialog, AFailureSaysWhyAndOffersARetryOrAClose)
{
    struct TCase {
        std::uint8_t code;
        int retriesBefore;
        bool online;
        const char* progress;
        const char* button;
    };
    // Rows one to three show each code's own reason with a retry button. Row four shows that going
    // offline swaps in the network text and a close button. Rows two and five show that one
    // earlier retry still allows another, while two earlier retries force the network text and
    // close.
    const TCase cases[] = {
        {6, 0, true, "正在下载 - 3/3  文件全文校验失败", "重试"},
        {16, 1, true, "正在下载 - 3/3  无效的下载地址", "重试"},
        {64, 0, true, "正在下载 - 3/3  网络异常无法下载成功", "重试"},
        {6, 0, false, "正在下载 - 3/3  网络异常无法下载成功", "关闭"},
        {16, 2, true, "正在下载 - 3/3  网络异常无法下载成功", "关闭"},
    };
    for (const TCase& c : cases) {
        TFakeUpdateView v;
        TFakeUpdateModel m;
        m.online = c.online;
        TUpdateDialogPresenter p(v, m);
        // Each earlier round is a timeout failure followed by a click, which raises the
        // presenter's retry count before the failure under test.
        for (int i = 0; i < c.retriesBefore; ++i) {
            p.FailureShown(Failure(deTimeout));
            p.RetryClicked();
        }
        p.FailureShown(Failure(c.code));
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(v.progress, c.progress);
        EXPECT_EQ(v.button, c.button);
        // Whatever the text, the button is visible and enabled and the countdown timer runs.
        EXPECT_TRUE(v.buttonVisible && v.buttonEnabled && v.timer);
    }
}

TEST_F(UpdateDialog, TheCountdownClicksTheRetryAtZero)
{
    presenter.FailureShown(Failure(deFileCheck));
    // The countdown starts at 5: ticks one to five only relabel the button, down to 1, and the
    // sixth tick presses it.
    for (int left = 5; left >= 1; --left) {
        presenter.Tick();
        EXPECT_EQ(view.button, "重试(" + std::to_string(left) + ")");
        EXPECT_EQ(model.retries, 0);
    }
    presenter.Tick();
    EXPECT_EQ(model.retries, 1);
    EXPECT_FALSE(view.timer);
    EXPECT_FALSE(view.buttonEnabled) << "disabled while the retry runs";
    EXPECT_EQ(presenter.Retries(), 1);

    // The retried download's progress shows again; a late tick does nothing.
    presenter.Tick();
    EXPECT_EQ(model.retries, 1);
    TDownloadSnapshot d = Download(3, 3);
    d.Percent = 10;
    presenter.Progress(d);
    // After a retry the progress text goes back to the counter alone, without the failure reason,
    // and the bar follows the new percent.
    EXPECT_EQ(view.progress, "正在下载 - 3/3");
    EXPECT_EQ(view.position, 10);
}

TEST_F(UpdateDialog, CloseStopsEveryDownloadSoTheWaitingJobEnds)
{
    model.online = false;
    // Offline, so the countdown button closes; six ticks bring its label to zero, stop every
    // download once and close the dialog with ok set.
    presenter.FailureShown(Failure(deNoIp));
    for (int i = 0; i < 6; ++i)
        presenter.Tick();
    EXPECT_EQ(view.button, "关闭(0)");
    EXPECT_EQ(model.stops, 1);
    EXPECT_EQ(model.retries, 0);
    EXPECT_EQ(view.closes, 1);
    EXPECT_TRUE(view.closedOk);
    // The close already decided by the button makes a later close request return true without a
    // question.
    EXPECT_TRUE(presenter.CloseRequested()) << "closing after the button asks nothing";
    EXPECT_TRUE(view.questions.empty());
}

TEST_F(UpdateDialog, ClosingOtherwiseAsksFirst)
{
    // In the middle of a download a close must be confirmed: Cancel keeps the downloads, OK stops
    // them, and each request asks once.
    presenter.Progress(Download(1, 2));
    view.answer = TPageAnswer::Cancel;
    EXPECT_FALSE(presenter.CloseRequested());
    EXPECT_EQ(model.stops, 0);
    view.answer = TPageAnswer::Ok;
    EXPECT_TRUE(presenter.CloseRequested());
    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(view.questions[0], kCancelUpdateQuestion);
    EXPECT_EQ(model.stops, 1);
}

} // namespace
