/*
 * Drives TMainPresenter through two fakes and checks what it did. TFakeView turns every window
 * call into a string in call order and answers each question with preset flags. TFakeModel exposes
 * the worker and configuration side as plain flags, counters and lists. Each test builds a fresh
 * view and model, sets only the flags its case needs, wraps them in a presenter, and calls one
 * presenter method. It then compares the recorded strings and counters with the expected row. Most
 * tests are tables with SCOPED_TRACE naming the row, and the free text helpers at the end are
 * checked without fakes.
 */
#include "ui/logic/MainPresenter.h"

#include "core/AppConfigRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives the word used in log entries such as "show Local"; any page outside the four listed prints
// "None", so an unexpected value still yields a comparable string.
const char* PageName(TMainPage page)
{
    switch (page) {
    case TMainPage::USB:
        return "USB";
    case TMainPage::Local:
        return "Local";
    case TMainPage::Reinstall:
        return "Reinstall";
    case TMainPage::Backup:
        return "Backup";
    default:
        return "None";
    }
}

// Records what the window was told, in order; answers questions with `answer`.
class TFakeView : public IMainView {
public:
    // Info messages and page, button and partition calls share one list in call order, so a test
    // catches wrong ordering as well as missing calls.
    std::vector<std::string> log;
    // Texts of both question kinds, with captions kept index-aligned beside them.
    std::vector<std::string> asked;
    std::vector<std::string> captions;
    // The reply given to every question; tests flip it between calls to cover both branches.
    bool answer = true;
    std::string status;
    // Status, colour and link visibility keep only the latest values set.
    TStatusColour colour = TStatusColour::White;
    bool linkVisible = false;

    void ShowInfo(const std::string& text) override { log.push_back("info " + text); }
    bool AskYesNo(const std::string& text, const std::string& caption) override
    {
        asked.push_back(text);
        captions.push_back(caption);
        return answer;
    }
    bool AskOkCancel(const std::string& text) override
    {
        asked.push_back(text);
        // AskOkCancel has no caption, so a fixed marker keeps captions the same length as asked.
        captions.push_back("ok/cancel");
        return answer;
    }
    // The user leaves the check box as `tick` says.
    bool tick = true;
    std::vector<std::string> notices;
    void ShowNoticeWithCheck(const std::string& text, const std::string& buttonCaption,
                             const std::string& checkText, bool& checked) override
    {
        // The box state on entry is recorded as "in 1" or "in 0" before being overwritten with
        // tick, so tests see both what the presenter passed in and what the user chose.
        notices.push_back(text + "|" + buttonCaption + "|" + checkText + "|" + (checked ? "in 1" : "in 0"));
        checked = tick;
    }
    void SetStatus(const std::string& text, TStatusColour c) override
    {
        status = text;
        colour = c;
    }
    void SetUpdateLinkVisible(bool visible) override { linkVisible = visible; }
    void SetPageButtonDown(TMainPage page, bool down) override
    {
        log.push_back(std::string(down ? "down " : "up ") + PageName(page));
    }
    void SetPageButtonsEnabled(bool enabled) override
    {
        log.push_back(enabled ? "buttons on" : "buttons off");
    }
    void ShowPage(TMainPage page, bool visible) override
    {
        log.push_back(std::string(visible ? "show " : "hide ") + PageName(page));
    }
    void SelectSystemPartition() override { log.push_back("select system partition"); }
    void SetPartitionListEnabled(bool enabled) override
    {
        log.push_back(enabled ? "partitions on" : "partitions off");
    }
};

// The configuration keeps WinPEVer as TAppConfig does; the worker side is plain flags.
class TFakeModel : public IMainModel {
public:
    // Defaults describe an idle machine that can download, has a manifest and valid shortcuts;
    // each row overrides only what it names.
    bool busy = false, engineJobs = false, canDownload = true, manifest = true, pending = false;
    bool shortcutsOK = true, localInstalled = false, uefi = false;
    std::uint8_t maxPE = 3, winPE = 3;
    int downloadsQueued = 0;
    int updatesQueued = 0;
    // One entry per queued cancel, so a test checks both how many were queued and which flag each
    // carried.
    std::vector<bool> cancels; // fullRemoval of each queued cancel

    // A machine as the configuration sees it at start.
    void Machine(std::uint64_t memoryMiB, bool isUefi, std::int64_t storedVersion)
    {
        // Uses the real AppConfigRules functions, so the fake starts from the same versions the
        // configuration would compute. For example, 1 GiB BIOS with stored 0 starts on version 1,
        // while 4 GiB BIOS starts on 3, as the first table's check marks show.
        uefi = isUefi;
        maxPE = MaxPEVersionFor(memoryMiB, isUefi);
        winPE = WinPEVerFor(storedVersion, maxPE, isUefi);
    }

    bool IsBusy() override { return busy; }
    bool EngineHasActiveJobs() override { return engineJobs; }
    bool CanDownload() override { return canDownload; }
    bool HasManifest() override { return manifest; }
    bool PETaskPending() override { return pending; }
    bool ShortcutsOK() override { return shortcutsOK; }
    bool LocalModeInstalled() override { return localInstalled; }
    bool IsUefi() override { return uefi; }
    std::uint8_t MaxPEVersion() override { return maxPE; }
    std::uint8_t WinPEVer() override { return winPE; }
    void SetWinPEVer(std::uint8_t version) override { winPE = version; }
    // The queue methods only count or record, so tests can see that work was requested without
    // running any.
    void QueueDownloadComponents() override { ++downloadsQueued; }
    void QueueUpdateCheck() override { ++updatesQueued; }
    void QueueCancelTask(bool fullRemoval) override { cancels.push_back(fullRemoval); }
    int shortcutsMade = 0;
    // Fields for the shortcut, download notice and website tests; the link to open is only
    // recorded, never followed.
    bool hideDownloadInfo = false, manifestStored = false, downloadAgreed = false;
    std::string website;
    std::vector<std::string> opened;
    void CreateShortcuts() override { ++shortcutsMade; }
    bool HideDownloadInfo() override { return hideDownloadInfo; }
    void SetHideDownloadInfo(bool hide) override { hideDownloadInfo = hide; }
    bool ManifestStored() override { return manifestStored; }
    void SetDownloadAgreed() override { downloadAgreed = true; }
    std::string WebsiteAddress() override { return website; }
    void OpenInBrowser(const std::string& url) override { opened.push_back(url); }
};

// The exact log line expected whenever the presenter refuses an action because work is running.
const std::string kBusy = "info 程序正在工作，请稍候...";

// Rows of the tables below name what holds; the fields they leave out are false or empty.

TEST(MainPresenter, PEMenuPutsTheRecommendedVersionFirstAndNeverOffersVersion2)
{
    // Each row gives a machine and the stored version, then the expected menu items by text, tag
    // and check mark in menu order. Tag 1 carries the 2003 text and tag 3 the 10 PE x64 text, and
    // no row ever expects tag 2. On 1 GiB BIOS the 2003 item is recommended and listed first. On 1
    // GiB UEFI the 10 item is recommended, and a stored 1 is not kept, since 10 ends up checked.
    // Stored 2 on 4 GiB leaves neither item checked.
    struct {
        const char* label;
        std::uint64_t memoryMiB = 0;
        bool uefi = false;
        std::int64_t stored = 0;
        std::vector<std::string> texts = {};
        std::vector<int> tags = {};
        std::vector<bool> checked = {};
    } cases[] = {
        {.label = "1 GiB BIOS",
         .memoryMiB = 1024,
         .stored = 0,
         .texts = {"Windows 2003 PE(推荐)", "Windows 10 PE x64"},
         .tags = {1, 3},
         .checked = {true, false}},
        {.label = "1 GiB UEFI",
         .memoryMiB = 1024,
         .uefi = true,
         .stored = 1,
         .texts = {"Windows 10 PE x64(推荐)", "Windows 2003 PE"},
         .tags = {3, 1},
         .checked = {true, false}},
        {.label = "4 GiB BIOS",
         .memoryMiB = 4096,
         .stored = 0,
         .texts = {"Windows 10 PE x64(推荐)", "Windows 2003 PE"},
         .tags = {3, 1},
         .checked = {true, false}},
        {.label = "4 GiB BIOS, 2003 chosen",
         .memoryMiB = 4096,
         .stored = 1,
         .texts = {"Windows 10 PE x64(推荐)", "Windows 2003 PE"},
         .tags = {3, 1},
         .checked = {false, true}},
        {.label = "4 GiB, stored 8 PE",
         .memoryMiB = 4096,
         .stored = 2,
         .texts = {"Windows 10 PE x64(推荐)", "Windows 2003 PE"},
         .tags = {3, 1},
         .checked = {false, false}},
    };
    // Fresh fakes for each row, so no state carries over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TFakeView view;
        TFakeModel model;
        model.Machine(c.memoryMiB, c.uefi, c.stored);
        TMainPresenter presenter(view, model);
        const TMainMenuState menu = presenter.MenuOnPopup();
        std::vector<std::string> texts;
        std::vector<int> tags;
        std::vector<bool> checked;
        // Splitting items into three parallel vectors lets each EXPECT_EQ show a whole column,
        // order included.
        for (const TPEMenuItem& item : menu.PEVersions) {
            texts.push_back(item.Text);
            tags.push_back(item.Tag);
            checked.push_back(item.Checked);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(tags, c.tags);
        EXPECT_EQ(checked, c.checked);
    }
}

TEST(MainPresenter, PEVersionChoiceAsksRefusesAndStores)
{
    const std::string ask10 =
        "当前计算机硬件配置可能不满足使用 Windows 10 PE x64。\r\n\r\n是否设置 PE 版本为 "
        "Windows 10 PE x64？";
    const std::string uefiRefusal =
        "info 当前是 UEFI 模式，只有在传统 BIOS 兼容性模式才可以使用 Windows 2003 PE。";
    const std::string reinstall = "info 设置成功，请重新安装本地模式使其生效。";
    // Every row starts from stored version 0 (see the Machine call below), so the starting version
    // is 1 on 1 GiB BIOS and 3 on 4 GiB BIOS or 1 GiB UEFI. Choosing 2003 logs the system
    // partition selection and disables the list, while choosing 10 enables it. Declining the
    // hardware question, running busy, a UEFI refusal and version 2 all leave the stored value as
    // it started.
    struct {
        const char* label;
        std::uint64_t memoryMiB = 0;
        bool uefi = false;
        bool busy = false;
        bool localInstalled = false;
        bool answer = false;
        std::uint8_t version = 0;
        std::vector<std::string> asked = {};
        std::vector<std::string> log = {};
        int stored = 0; // WinPEVer afterwards
    } cases[] = {
        {.label = "1 GiB BIOS, 10 confirmed",
         .memoryMiB = 1024,
         .answer = true,
         .version = 3,
         .asked = {ask10},
         .log = {"partitions on"},
         .stored = 3},
        {.label = "1 GiB BIOS, 10 declined", .memoryMiB = 1024, .version = 3, .asked = {ask10}, .stored = 1},
        {.label = "1 GiB BIOS, 2003 again",
         .memoryMiB = 1024,
         .answer = true,
         .version = 1,
         .log = {"select system partition", "partitions off"},
         .stored = 1},
        {.label = "UEFI refuses 2003",
         .memoryMiB = 1024,
         .uefi = true,
         .answer = true,
         .version = 1,
         .log = {uefiRefusal},
         .stored = 3},
        {.label = "4 GiB BIOS takes 2003 without asking",
         .memoryMiB = 4096,
         .answer = true,
         .version = 1,
         .log = {"select system partition", "partitions off"},
         .stored = 1},
        {.label = "busy",
         .memoryMiB = 1024,
         .busy = true,
         .answer = true,
         .version = 3,
         .log = {kBusy},
         .stored = 1},
        {.label = "local mode installed",
         .memoryMiB = 4096,
         .localInstalled = true,
         .answer = true,
         .version = 1,
         .log = {"select system partition", "partitions off", reinstall, "up USB", "down Local",
                 "show Local"},
         .stored = 1},
        {.label = "version 2 is not a choice", .memoryMiB = 4096, .answer = true, .version = 2, .stored = 3},
    };
    // In the local-mode row, the presenter adds the reinstall notice and switches to the Local
    // page; no page was selected before, so the log has no hide entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TFakeView view;
        view.answer = c.answer;
        TFakeModel model;
        model.Machine(c.memoryMiB, c.uefi, 0);
        model.busy = c.busy;
        model.localInstalled = c.localInstalled;
        TMainPresenter presenter(view, model);
        presenter.PEVersionClicked(c.version);
        EXPECT_EQ(view.asked, c.asked);
        EXPECT_EQ(view.log, c.log);
        EXPECT_EQ(model.winPE, c.stored);
        // After any click the menu check mark must follow the stored version: only the item whose
        // tag equals it is checked.
        for (const TPEMenuItem& item : presenter.MenuOnPopup().PEVersions)
            EXPECT_EQ(item.Checked, item.Tag == c.stored) << item.Text;
    }
}

TEST(MainPresenter, MenuVisibility)
{
    struct {
        const char* label;
        bool canDownload = false, manifest = false, pending = false, busy = false, shortcutsOK = false;
        // d1, c1, n3 and l1 hold the expected DownloadAllVisible, CancelTaskVisible,
        // SeparatorVisible and ShortcutsVisible values compared below.
        bool d1 = false, c1 = false, n3 = false, l1 = false;
    } cases[] = {
        {.label = "download offered",
         .canDownload = true,
         .manifest = true,
         .shortcutsOK = true,
         .d1 = true,
         .n3 = true},
        {.label = "no manifest yet", .canDownload = true, .shortcutsOK = true},
        {.label = "cannot download", .manifest = true, .shortcutsOK = true},
        {.label = "pending task, idle", .pending = true, .shortcutsOK = true, .c1 = true, .n3 = true},
        {.label = "pending task, busy", .pending = true, .busy = true, .shortcutsOK = true},
        {.label = "shortcuts elsewhere", .l1 = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TFakeView view;
        TFakeModel model;
        model.canDownload = c.canDownload;
        model.manifest = c.manifest;
        model.pending = c.pending;
        model.busy = c.busy;
        model.shortcutsOK = c.shortcutsOK;
        const TMainMenuState menu = TMainPresenter(view, model).MenuOnPopup();
        EXPECT_EQ(menu.DownloadAllVisible, c.d1);
        EXPECT_EQ(menu.CancelTaskVisible, c.c1);
        EXPECT_EQ(menu.SeparatorVisible, c.n3);
        EXPECT_EQ(menu.ShortcutsVisible, c.l1);
    }
}

TEST(MainPresenter, DownloadAllAndCancelTaskRefuseWhileBusy)
{
    TFakeView view;
    TFakeModel model;
    TMainPresenter presenter(view, model);

    // A declined question queues nothing, and the accepted second click queues exactly one
    // download.
    view.answer = false;
    presenter.DownloadAllClicked();
    EXPECT_EQ(model.downloadsQueued, 0);
    view.answer = true;
    presenter.DownloadAllClicked();
    EXPECT_EQ(model.downloadsQueued, 1);
    EXPECT_EQ(view.asked.back(),
              "下载所有组件后，当系统没有网络时，可以正常使用所有功能。\r\n\r\n是否开始下载所有组件？");

    // The first cancel runs with local mode absent and asks for full removal (true); once local
    // mode is installed the flag becomes false.
    presenter.CancelTaskClicked();
    model.localInstalled = true;
    presenter.CancelTaskClicked();
    EXPECT_EQ(model.cancels, (std::vector<bool>{true, false}));

    // While busy both actions refuse, each logging the busy message, and neither counter moves.
    model.busy = true;
    presenter.DownloadAllClicked();
    presenter.CancelTaskClicked();
    EXPECT_EQ(model.downloadsQueued, 1);
    EXPECT_EQ(model.cancels.size(), 2u);
    EXPECT_EQ(view.log, (std::vector<std::string>{kBusy, kBusy}));
}

TEST(MainPresenter, StatusLineTextAndColour)
{
    struct {
        // States map to text and colour; only state 4 is red, and states 0 and 8 give empty text.
        int state;
        const char* text;
        TStatusColour colour;
    } cases[] = {
        {0, "", TStatusColour::White},
        {1, "正在检测网络状态，请稍等", TStatusColour::White},
        {3, "网络畅通，可以使用全部功能", TStatusColour::White},
        {4, "离线状态，仅文件备份还原可用", TStatusColour::Red},
        {5, "离线状态，可以使用本地功能", TStatusColour::White},
        {7, "服务器正在维护，请稍后重试", TStatusColour::White},
        {8, "", TStatusColour::White},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        TFakeView view;
        TFakeModel model;
        // The link starts visible so each row proves that any state change hides it.
        view.linkVisible = true;
        TMainPresenter(view, model).StatusChanged(c.state);
        EXPECT_EQ(view.status, c.text);
        EXPECT_EQ(view.colour, c.colour);
        EXPECT_FALSE(view.linkVisible);
    }
}

TEST(MainPresenter, UpdatePromptSavesTheStatusOnceAndRestoresIt)
{
    TFakeView view;
    TFakeModel model;
    TMainPresenter presenter(view, model);
    presenter.StatusChanged(4);
    // The first call saves the current status; the second must not save the prompt over it, or
    // RestoreStatus would bring back the prompt.
    presenter.ShowNewVersionStatus();
    presenter.ShowNewVersionStatus(); // a click on the link after the prompt
    EXPECT_EQ(view.status, "检测到新版本");
    EXPECT_TRUE(view.linkVisible);
    // Restoring returns both the red offline text and its colour, and hides the link.
    presenter.RestoreStatus();
    EXPECT_EQ(view.status, "离线状态，仅文件备份还原可用");
    EXPECT_EQ(view.colour, TStatusColour::Red);
    EXPECT_FALSE(view.linkVisible);

    // A new state forgets the saved text: restoring later keeps the new state.
    presenter.ShowNewVersionStatus();
    // State 6 replaces the status while the prompt is saved; restoring afterwards leaves the new
    // text rather than the older offline one.
    presenter.StatusChanged(6);
    presenter.RestoreStatus();
    EXPECT_EQ(view.status, "全部组件完整");
}

TEST(MainPresenter, UpdateQuestion)
{
    // UpdateQuestionText joins the version line, the date, the program notes under a heading, the
    // component notes and the question, dropping empty parts with their separators. Program notes
    // appear only when NewProgram is set, so the third row omits them. The "version only" row
    // reduces to the version line and the question.
    struct {
        const char* label;
        TUpdateOffer offer;
        std::string text;
    } cases[] = {
        {"program with date and notes",
         {.NewProgram = true,
          .Version = "5.1",
          .Date = "2024-03-01",
          .ProgramNotes = "修复问题",
          .ComponentNotes = "驱动包 1.2"},
         "检测到新版本：5.1\r\n\r\n更新时间：2024-03-01\r\n\r\n主程序\r\n修复问题\r\n\r\n驱动包 1.2\r\n\r\n"
         "是否立即更新最新版本？"},
        {"version only",
         {.NewProgram = true, .Version = "5.1", .Date = "", .ProgramNotes = "", .ComponentNotes = ""},
         "检测到新版本：5.1\r\n\r\n是否立即更新最新版本？"},
        {"components only: the program's notes stay out",
         {.Version = "5.0", .Date = "", .ProgramNotes = "旧说明", .ComponentNotes = "PE 工具 2.0"},
         "检测到新版本：5.0\r\n\r\nPE 工具 2.0\r\n\r\n是否立即更新最新版本？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(UpdateQuestionText(c.offer), c.text);
    }

    TFakeView view;
    TFakeModel model;
    TMainPresenter presenter(view, model);
    // Declining still shows the new version status; accepting queues one check. A forced offer
    // queues without asking, which is why only two questions were recorded after three offers.
    view.answer = false;
    presenter.UpdateOffered(cases[0].offer);
    EXPECT_EQ(view.captions, (std::vector<std::string>{"亲，有新版或修正版本了！"}));
    EXPECT_EQ(model.updatesQueued, 0);
    EXPECT_EQ(view.status, "检测到新版本");
    view.answer = true;
    presenter.UpdateOffered(cases[0].offer);
    EXPECT_EQ(model.updatesQueued, 1);
    TUpdateOffer forced = cases[0].offer;
    forced.Forced = true;
    presenter.UpdateOffered(forced);
    EXPECT_EQ(model.updatesQueued, 2);
    EXPECT_EQ(view.asked.size(), 2u);
}

TEST(MainPresenter, DownloadAllOutcome)
{
    // DownloadAllDone returns whether the program should close and logs exactly one message.
    // All-present is checked first, since that row is also staged; an error comes next, since the
    // failed row is staged yet does not close. Only a staged update without either of those
    // closes.
    struct {
        const char* label;
        bool allPresent = false;
        const char* lastError = "";
        bool staged = false;
        const char* message;
        bool close = false;
    } cases[] = {
        {.label = "nothing to fetch",
         .allPresent = true,
         .staged = true,
         .message = "info 程序所有组件已经存在，无需下载。"},
        {.label = "failed", .lastError = "下载失败", .staged = true, .message = "info 下载失败"},
        {.label = "program update waiting",
         .staged = true,
         .message = "info 程序所有组件下载完成，将关闭程序以进行组件更新。",
         .close = true},
        {.label = "done", .message = "info 程序所有组件下载完成。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TFakeView view;
        TFakeModel model;
        EXPECT_EQ(TMainPresenter(view, model).DownloadAllDone(c.allPresent, c.lastError, c.staged), c.close);
        EXPECT_EQ(view.log, (std::vector<std::string>{c.message}));
    }
}

TEST(MainPresenter, PageSwitchingRefusesWhileWorking)
{
    struct {
        const char* label;
        bool busy = false, engineJobs = false;
        TMainPage click;
        std::vector<std::string> log = {};
        TMainPage current;
    } cases[] = {
        {.label = "switch",
         .click = TMainPage::Local,
         .log = {"up USB", "down Local", "hide USB", "show Local"},
         .current = TMainPage::Local},
        {.label = "current page again",
         .click = TMainPage::USB,
         .log = {"down USB", "up Local"},
         .current = TMainPage::USB},
        {.label = "busy, other page",
         .busy = true,
         .click = TMainPage::Local,
         .log = {"up Local", kBusy},
         .current = TMainPage::USB},
        {.label = "downloading, other page",
         .engineJobs = true,
         .click = TMainPage::Local,
         .log = {"up Local", kBusy},
         .current = TMainPage::USB},
        {.label = "busy, current page",
         .busy = true,
         .click = TMainPage::USB,
         .log = {"down USB"},
         .current = TMainPage::USB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TFakeView view;
        TFakeModel model;
        TMainPresenter presenter(view, model);
        // Each case starts from USB already shown, with the log cleared so only the click under
        // test is recorded.
        presenter.SelectPage(TMainPage::USB); // the first show
        view.log.clear();
        model.busy = c.busy;
        model.engineJobs = c.engineJobs;
        // Switching releases the old button, presses the new one, and then swaps pages. Clicking
        // the current page only re-presses its button and releases Local. While busy or with
        // engine jobs, another page's button pops back up with the busy message and the page
        // stays. A busy click on the current page shows no message.
        presenter.SelectPage(c.click);
        EXPECT_EQ(view.log, c.log);
        EXPECT_EQ(presenter.CurrentPage(), c.current);
    }
}

TEST(MainPresenter, CheckBusyAndPageButtons)
{
    TFakeView view;
    TFakeModel model;
    TMainPresenter presenter(view, model);
    // CheckBusy reports busy and logs the message only when busy; when idle it returns false
    // without logging.
    EXPECT_FALSE(presenter.CheckBusy());
    model.busy = true;
    EXPECT_TRUE(presenter.CheckBusy());
    presenter.SetPageButtonsEnabled(false);
    presenter.SetPageButtonsEnabled(true);
    EXPECT_EQ(view.log, (std::vector<std::string>{kBusy, "buttons off", "buttons on"}));
}

TEST(MainPresenter, CloseIsRefusedWhileBusyUnlessWindowsRestarts)
{
    struct {
        const char* label;
        bool busy = false, restartOnExit = false, closes = false;
        std::vector<std::string> log = {};
    } cases[] = {
        {.label = "idle", .closes = true},
        {.label = "busy", .busy = true, .log = {kBusy}},
        {.label = "busy, restart chosen", .busy = true, .restartOnExit = true, .closes = true},
        {.label = "idle, restart chosen", .restartOnExit = true, .closes = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TFakeView view;
        TFakeModel model;
        model.busy = c.busy;
        // Closing is refused while busy, with the busy message, unless restart on exit is chosen;
        // then it closes silently.
        EXPECT_EQ(TMainPresenter(view, model).CloseRequested(c.restartOnExit), c.closes);
        EXPECT_EQ(view.log, c.log);
    }
}

TEST(MainPresenter, DownloadNoticeStoresTheCheckBoxOrAsksForTheCoreComponents)
{
    const std::string notice =
        "此功能需要下载所需组件才能正常工作，点击“确定”即可开始下载。|确定(&O)|不再显示(&S)";
    const std::string suggestion =
        "本程序目前为在线版，为了您以后使用的方便，建议您下载核心组件以实现全部功能。\r\n\r\n"
        "您也可以稍后在右上角菜单中的“下载所有组件”执行本操作。\r\n\r\n点击确定立即下载。";
    {
        SCOPED_TRACE("kind 0, box ticked");
        TFakeView view;
        TFakeModel model;
        // Kind 0 shows the notice with its box initialised from HideDownloadInfo ("in 0" here) and
        // stores the ticked box back, without asking anything.
        TMainPresenter(view, model).DownloadNotice(0);
        EXPECT_EQ(view.notices, (std::vector<std::string>{notice + "|in 0"}));
        EXPECT_TRUE(model.hideDownloadInfo);
        EXPECT_TRUE(view.asked.empty());
        EXPECT_FALSE(model.downloadAgreed);
    }
    {
        SCOPED_TRACE("kind 0, box cleared again");
        TFakeView view;
        TFakeModel model;
        model.hideDownloadInfo = true;
        view.tick = false;
        // Starting hidden, the box enters checked ("in 1"), and clearing it stores false again.
        TMainPresenter(view, model).DownloadNotice(0);
        EXPECT_EQ(view.notices, (std::vector<std::string>{notice + "|in 1"}));
        EXPECT_FALSE(model.hideDownloadInfo);
    }
    struct {
        const char* label;
        bool manifestStored = false, answer = false, asked = false, agreed = false;
    } cases[] = {
        {.label = "OK", .answer = true, .asked = true, .agreed = true},
        {.label = "Cancel", .asked = true},
        {.label = "manifest already stored", .manifestStored = true, .answer = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TFakeView view;
        TFakeModel model;
        model.manifestStored = c.manifestStored;
        view.answer = c.answer;
        // Kind 24 never shows the notice. It asks about the core components only when no manifest
        // is stored, and only an OK marks the download as agreed.
        TMainPresenter(view, model).DownloadNotice(24);
        EXPECT_EQ(view.asked, c.asked ? std::vector<std::string>{suggestion} : std::vector<std::string>{});
        EXPECT_EQ(model.downloadAgreed, c.agreed);
        EXPECT_TRUE(view.notices.empty());
    }
}

TEST(MainPresenter, ProgressLocksThePageButtonsForThePagesAndTheWizard)
{
    // Contexts 0 and 2 disable the page buttons; context 4 leaves them untouched.
    for (const int context : {0, 2, 4}) {
        SCOPED_TRACE(context);
        TFakeView view;
        TFakeModel model;
        TMainPresenter(view, model).ProgressReported(context);
        EXPECT_EQ(view.log,
                  context == 4 ? std::vector<std::string>{} : std::vector<std::string>{"buttons off"});
    }
}

TEST(MainPresenter, WebsiteOpensOnlyWebAddresses)
{
    struct {
        const char* setting;
        const char* opened; // "" when nothing opens
    } cases[] = {
        {"https://www.veltra.example", "https://www.veltra.example"},
        {"  HTTP://veltra.example/a?b=1 ", "HTTP://veltra.example/a?b=1"},
        {"https://", ""},
        {"C:\\Windows\\System32\\calc.exe", ""},
        {"file:///C:/x.exe", ""},
        {"www.veltra.example", ""},
        {"http://a.example\" -x", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        TFakeView view;
        TFakeModel model;
        model.website = c.setting;
        TMainPresenter(view, model).WebsiteClicked();
        EXPECT_EQ(model.opened, *c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
    }
}

TEST(MainWindowTexts, LabelsAndListItems)
{
    struct {
        const char* label;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"version of four parts", VersionLabelText("5.0.2007.25"), "v5.0"},
        {"version of two parts", VersionLabelText("12.3"), "v12.3"},
        {"version of one part", VersionLabelText("7"), "v7"},
        {"no version", VersionLabelText(""), "v"},
        {"partition", PartitionItemText("C:", "系统", "NTFS", 10737418240),
         "C: | 系统 | NTFS | 可用空间：10.0 GB"},
        {"partition without label", PartitionItemText("D:", "", "FAT32", 1048576),
         "D: | 本地磁盘 | FAT32 | 可用空间：1.0 MB"},
        {"stick with two letters", UsbItemText(1, {"E:", "F:"}, "Kingston DT", 16106127360),
         "(hd1) E:,F: Kingston DT (15.0 GB)"},
        {"stick without letters", UsbItemText(2, {}, "Generic", 8589934592), "(hd2) Generic (8.0 GB)"},
        {"progress", ProgressLabelText(1, 3, "正在写入"), "33% 正在写入"},
        {"progress rounds halves up", ProgressLabelText(1, 200, "x"), "1% x"},
        {"progress at the end", ProgressLabelText(3, 3, "完成"), "完成"},
        {"progress without a total", ProgressLabelText(5, 0, "正在准备"), "正在准备"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.actual, c.expected);
    }
}

} // namespace
