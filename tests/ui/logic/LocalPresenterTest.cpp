/*
 * Each test drives TLocalPresenter through two fakes: a view that records every box, list, enable
 * state, focus and cursor change, and a model that supplies volumes and flags and records queued
 * install, remove and customise requests. The fixture lists D: data and C: Windows on disk 0 and
 * E: on disk 1, binds the model and refreshes. Tests then call the presenter's event methods
 * (clicks, progress, completions) and check what reached the view and the model. Table-driven
 * tests build a fresh view, model and presenter for each row, so rows share no state.
 */
#include "ui/logic/LocalPresenter.h"

#include "ui/logic/LocalPageTexts.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* kCaption = "Veltra U盘启动工具";

// Records what the page was told and holds what the user typed; answers
// every box with `answer`.
class TFakeLocalView : public ILocalPageView {
public:
    // The arguments of one Ask call, kept in call order so a test can check the text, caption,
    // buttons, icon and default of every box shown.
    struct TBox {
        std::string Text, Caption;
        TPageButtons Buttons;
        TPageIcon Icon;
        bool CancelDefault;
    };
    std::vector<TBox> boxes;
    // Ok by default, so confirmations go through and requests get queued; the cancel test sets
    // Cancel to check that nothing is queued.
    TPageAnswer answer = TPageAnswer::Ok;
    std::vector<std::string> items;
    // -2 is neither a list index nor the -1 the presenter sends for an empty list, so a test can
    // tell whether the selection was ever set.
    int selected = -2;
    // The last state each control was given: "partitions", "hotkeys", "password", "uninstall", "page".
    std::map<std::string, bool> enabled;
    bool hotkeyChecked = false;
    bool uefiLook = false;
    std::vector<TLocalInput> focused;
    std::vector<std::string> log;
    std::string status;
    bool busyVisible = false;

    // These defaults are what the first install case expects to reach the request unchanged.
    std::string waitTime = "5", password, hotkey = "F11", menuName = "Veltra_WinPE", hint;

    // Returns the same answer for every box, so a test cannot answer a check box and a
    // confirmation differently.
    TPageAnswer Ask(const std::string& text, const std::string& caption, TPageButtons buttons, TPageIcon icon,
                    bool cancelDefault) override
    {
        boxes.push_back({text, caption, buttons, icon, cancelDefault});
        return answer;
    }
    std::string Caption() override { return kCaption; }
    void ShowPartitions(const std::vector<std::string>& texts, int index) override
    {
        items = texts;
        selected = index;
    }
    void SetPartitionIndex(int index) override { selected = index; }
    void SetPartitionListEnabled(bool on) override { enabled["partitions"] = on; }
    void SetBootMethod(bool hotkeyOn) override { hotkeyChecked = hotkeyOn; }
    void SetHotkeyListEnabled(bool on) override { enabled["hotkeys"] = on; }
    void SetPasswordEnabled(bool on) override { enabled["password"] = on; }
    void SetUefiLook(bool uefi) override { uefiLook = uefi; }
    void SetUninstallEnabled(bool on) override { enabled["uninstall"] = on; }
    // Writing all five keys means a later call on one control decides that control's value, which
    // is how the completion test checks each control separately after the page is re-enabled.
    void SetPageEnabled(bool on) override
    {
        // Like the window: every control follows the page.
        for (const char* control : {"partitions", "hotkeys", "password", "uninstall", "page"})
            enabled[control] = on;
    }
    void Focus(TLocalInput input) override { focused.push_back(input); }
    std::string WaitTimeText() override { return waitTime; }
    std::string PasswordText() override { return password; }
    std::string HotkeyText() override { return hotkey; }
    std::string MenuNameText() override { return menuName; }
    void SetMenuNameText(const std::string& text) override { menuName = text; }
    std::string MenuNameHint() override { return hint; }
    // Custom and cursor calls share one log, so tests can check the order of the steps, not just
    // their final state.
    void SetCustomEnabled(bool on) override { log.push_back(on ? "custom on" : "custom off"); }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetBusyVisible(bool visible) override { busyVisible = visible; }
    void SetStartingCursor(bool starting) override
    {
        log.push_back(starting ? "cursor start" : "cursor normal");
    }
    void BringMainWindowBack() override { log.push_back("main back"); }
};

// The machine's volumes and flags; records what was queued.
class TFakeLocalModel : public ILocalPageModel {
public:
    std::vector<TLocalVolume> volumes;
    bool systemSpace = true;
    bool uefi = false;
    std::uint8_t peVersion = 3;
    bool installed = false;
    bool pending = false;

    std::vector<TLocalInstallRequest> installs;
    std::vector<TLocalRemoveRequest> removals;
    int customisations = 0;

    std::vector<TLocalVolume> Volumes() override { return volumes; }
    // Returns true only for a request of exactly 1073741824 bytes; if the presenter asked for any
    // other amount, the check would fail and the install tests would see the low-space box
    // instead.
    bool WindowsDriveHasSpace(std::uint64_t bytes) override { return systemSpace && bytes == 1073741824; }
    bool IsUefi() override { return uefi; }
    std::uint8_t WinPEVer() override { return peVersion; }
    bool Installed() override { return installed; }
    void SetInstalled(bool value) override { installed = value; }
    bool TaskPending() override { return pending; }
    void QueueInstall(const TLocalInstallRequest& request) override { installs.push_back(request); }
    void QueueRemove(const TLocalRemoveRequest& request) override { removals.push_back(request); }
    void QueueCustomise() override { ++customisations; }
};

constexpr std::uint64_t kGiB = 1073741824;

// Each call makes a new Partition object, so a request's Partition can be compared by pointer to
// tell which volume the presenter chose. DiskSize is always 500 GiB unless a test overrides it.
TLocalVolume Volume(std::uint32_t disk, std::uint8_t type, const char* letter, const char* label,
                    std::uint64_t freeBytes, bool windows = false, bool system = false)
{
    TLocalVolume volume;
    volume.Disk = disk;
    volume.DiskType = type;
    volume.DiskSize = 500 * kGiB;
    volume.Letter = letter;
    volume.VolumeLabel = label;
    volume.FileSystem = "NTFS";
    volume.Free = freeBytes;
    volume.Windows = windows;
    volume.System = system;
    volume.Partition = std::make_shared<TPartitionInfo>();
    volume.Partition->Disk = disk;
    volume.Partition->Letter = letter;
    return volume;
}

class LocalPage : public ::testing::Test {
protected:
    // A data volume D: first, Windows on C: of the same disk, a stick.
    void SetUp() override
    {
        // The Windows volume C: is second in the list, so selecting index 1 shows that the
        // presenter looked for the Windows flag rather than taking the first entry.
        model.volumes = {Volume(0, 1, "D:", "数据", 200 * kGiB), Volume(0, 1, "C:", "", 40 * kGiB, true),
                         Volume(1, 2, "E:", "STICK", 7 * kGiB)};
        presenter.SetModel(&model);
        presenter.DisksRefreshed();
    }

    TFakeLocalView view;
    TFakeLocalModel model;
    // Declared after view, so the view exists before the presenter takes it; the model is bound
    // later, in SetUp.
    TLocalPresenter presenter{view};
};

TEST_F(LocalPage, ListsLetteredVolumesOfFixedDisksAndSelectsWindows)
{
    // One volume has no letter and one has a disk size of 0. Neither appears in the expected list,
    // so the filtered indices stay 0 for D: and 1 for C:. An empty label is shown as the
    // local-disk text.
    TLocalVolume noLetter = Volume(0, 1, "", "", kGiB, false, true);
    TLocalVolume cardReader = Volume(2, 1, "F:", "", 0);
    cardReader.DiskSize = 0;
    model.volumes.insert(model.volumes.begin(), noLetter);
    model.volumes.push_back(cardReader);
    presenter.DisksRefreshed();
    EXPECT_EQ(view.items, (std::vector<std::string>{"D: | 数据 | NTFS | 可用空间：200.0 GB",
                                                    "C: | 本地磁盘 | NTFS | 可用空间：40.0 GB"}));
    EXPECT_EQ(view.selected, 1);
    EXPECT_TRUE(view.enabled["partitions"]);

    // With an empty list, the selection becomes -1, and install neither asks nor queues anything.
    model.volumes = {};
    presenter.DisksRefreshed();
    EXPECT_TRUE(view.items.empty());
    EXPECT_EQ(view.selected, -1);
    view.boxes.clear();
    presenter.InstallClicked();
    EXPECT_TRUE(view.boxes.empty()) << "no partition: nothing happens";
    EXPECT_TRUE(model.installs.empty());
}

// Version 1 starts only from the system partition: the menu selects it and
// locks the list, and a refresh while it is chosen keeps to it.
TEST_F(LocalPage, VersionOneKeepsToTheSystemPartition)
{
    // Marking D: as system leaves the version-3 choice on the Windows volume, so the later
    // selection of index 0 can only come from SelectSystemPartition.
    model.volumes[0].System = true; // D: is the partition the firmware starts
    presenter.DisksRefreshed();
    EXPECT_EQ(view.selected, 1) << "version 3: the Windows volume";
    // These two calls do what the version-1 menu does. The version is changed only afterwards, so
    // the selection and the lock come from these calls alone.
    presenter.SelectSystemPartition();
    presenter.SetPartitionListEnabled(false);
    model.peVersion = 1;
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(presenter.Selected(), 0);
    EXPECT_FALSE(view.enabled["partitions"]);

    // A refresh while version 1 is in effect stays on the system partition and keeps the list
    // locked, instead of going back to the Windows volume.
    presenter.DisksRefreshed();
    EXPECT_EQ(view.selected, 0);
    EXPECT_FALSE(view.enabled["partitions"]);
    presenter.InstallClicked();
    ASSERT_EQ(model.installs.size(), 1u);
    EXPECT_EQ(model.installs[0].Partition, model.volumes[0].Partition);
    // A successful completion re-enables the page before Shown is tested.
    presenter.InstallDone("");

    // Showing the page follows the version, whoever changed it.
    model.peVersion = 3;
    // Shown reads the version again; with version 3 it unlocks the partition list.
    presenter.Shown();
    EXPECT_TRUE(view.enabled["partitions"]);
}

TEST_F(LocalPage, InstallQueuesTheRequestAfterTheConfirmation)
{
    struct {
        const char* label;
        bool hotkey, pending;
        std::string waitTime, password, hotkeyText, menuName;
        std::uint8_t bootMethod, wait;
        std::string expectedPassword, expectedTitle;
    } cases[] = {
        {"menu, defaults", false, false, "5", "", "F11", "Veltra_WinPE", 0, 5, "", "Veltra_WinPE"},
        {"hot key, trimmed inputs", true, false, " 0 ", "  pass word ", "F7", " 我的 PE ", 1, 0, "pass word",
         "我的 PE"},
        {"a pending task makes it the default", false, true, "30", "x", "F12", "PE", 0, 30, "x", "PE"},
    };
    for (const auto& c : cases) {
        TFakeLocalView caseView;
        TFakeLocalModel caseModel;
        caseModel.volumes = model.volumes;
        caseModel.pending = c.pending;
        TLocalPresenter page(caseView);
        page.SetModel(&caseModel);
        page.DisksRefreshed();
        // Choosing index 0 targets D:, which is why the caption names D:.
        page.PartitionSelected(0);
        if (c.hotkey)
            page.HotkeyMethodClicked();
        caseView.waitTime = c.waitTime;
        caseView.password = c.password;
        caseView.hotkey = c.hotkeyText;
        caseView.menuName = c.menuName;
        page.InstallClicked();

        ASSERT_EQ(caseView.boxes.size(), 1u) << c.label;
        const auto& box = caseView.boxes[0];
        EXPECT_EQ(box.Caption, "即将开始安装到 D:") << c.label;
        EXPECT_EQ(box.Text, "即将安装到本地硬盘。\r\n您确定要继续吗？") << c.label;
        EXPECT_EQ(box.Buttons, TPageButtons::OkCancel) << c.label;
        EXPECT_TRUE(box.CancelDefault) << c.label;
        ASSERT_EQ(caseModel.installs.size(), 1u) << c.label;
        const TLocalInstallRequest& r = caseModel.installs[0];
        EXPECT_EQ(r.Partition, caseModel.volumes[0].Partition) << c.label;
        EXPECT_EQ(r.BootMethod, c.bootMethod) << c.label;
        EXPECT_EQ(r.WaitTime, c.wait) << c.label;
        EXPECT_EQ(r.MenuPassword, c.expectedPassword) << c.label;
        EXPECT_EQ(r.MenuTitle, c.expectedTitle) << c.label;
        EXPECT_EQ(r.HotKey, c.hotkeyText) << c.label;
        EXPECT_EQ(r.Origin, 0) << c.label;
        EXPECT_EQ(r.MakeDefault, c.pending) << c.label;
        // Queueing disables the whole page until a completion re-enables it.
        EXPECT_FALSE(caseView.enabled["page"]) << c.label;
    }
}

TEST_F(LocalPage, CancelledConfirmationQueuesNothing)
{
    view.answer = TPageAnswer::Cancel;
    presenter.InstallClicked();
    EXPECT_EQ(view.boxes.size(), 1u);
    EXPECT_TRUE(model.installs.empty());
    // count is used instead of operator[], because operator[] would insert false and hide the fact
    // that SetPageEnabled was never called.
    EXPECT_EQ(view.enabled.count("page"), 0u) << "the page was never disabled";

    // With the flag set, uninstall reaches its confirmation instead of the not-installed box, so
    // Cancel is what stops it.
    model.installed = true;
    presenter.UninstallClicked();
    EXPECT_EQ(view.boxes.size(), 2u);
    EXPECT_TRUE(model.removals.empty());
    EXPECT_EQ(view.enabled.count("page"), 0u);
}

// The checks run in order; the first that fails shows its text, focuses its
// box and queues nothing. Cases with several faults show which one wins.
TEST_F(LocalPage, ChecksRefuseInTheirOrder)
{
    // The checks run in this order: system space, then a wait time of 0 to 30 (no blank, sign,
    // letters or overflow), then a password of printable ASCII without a colon, pipe or tab, then
    // a non-blank title without quotes or control characters. The control-character literal is
    // split in two so that \x01 is not read together with the following E as one hex escape.
    struct {
        const char* label;
        bool space;
        std::string waitTime, password, menuName;
        const char* expected; // nullptr: accepted
        // Empty for a low-space refusal: that box focuses no input.
        std::vector<TLocalInput> focus;
    } cases[] = {
        {"low space before everything", false, "abc", ":", "", kLocalLowSystemSpaceText, {}},
        {"wait 31", true, "31", "", "PE", kWaitTimeRefusedText, {TLocalInput::WaitTime}},
        {"wait abc", true, "abc", "", "PE", kWaitTimeRefusedText, {TLocalInput::WaitTime}},
        {"wait empty", true, "  ", "", "PE", kWaitTimeRefusedText, {TLocalInput::WaitTime}},
        {"wait negative", true, "-1", "", "PE", kWaitTimeRefusedText, {TLocalInput::WaitTime}},
        {"wait too long to hold",
         true,
         "99999999999999999999",
         "",
         "PE",
         kWaitTimeRefusedText,
         {TLocalInput::WaitTime}},
        {"wait before password", true, "x", ":", "", kWaitTimeRefusedText, {TLocalInput::WaitTime}},
        {"wait 0", true, "0", "", "PE", nullptr, {}},
        {"wait 30", true, "30", "", "PE", nullptr, {}},
        {"password with a blank inside", true, "5", "a b", "PE", nullptr, {}},
        {"password with a colon", true, "5", "a:b", "PE", kPasswordRefusedText, {TLocalInput::Password}},
        {"password in Chinese", true, "5", "密码", "PE", kPasswordRefusedText, {TLocalInput::Password}},
        {"password with a tab inside",
         true,
         "5",
         "a\tb",
         "PE",
         kPasswordRefusedText,
         {TLocalInput::Password}},
        {"password before title", true, "5", "|", " ", kPasswordRefusedText, {TLocalInput::Password}},
        {"printable ASCII password", true, "5", "!#$%&'()+,-.;=@[]^_`{}~", "PE", nullptr, {}},
        {"blank title", true, "5", "", " \t ", kMenuNameEmptyText, {TLocalInput::MenuName}},
        {"title with a quote", true, "5", "", "PE\" /f", kMenuNameRefusedText, {TLocalInput::MenuName}},
        {"title with a control character",
         true,
         "5",
         "",
         "P\x01"
         "E",
         kMenuNameRefusedText,
         {TLocalInput::MenuName}},
        {"Chinese title", true, "5", "", "维护系统", nullptr, {}},
    };
    for (const auto& c : cases) {
        TFakeLocalView caseView;
        TFakeLocalModel caseModel;
        caseModel.volumes = model.volumes;
        // Turns WindowsDriveHasSpace off, so the first check refuses whatever the inputs hold.
        caseModel.systemSpace = c.space;
        TLocalPresenter page(caseView);
        page.SetModel(&caseModel);
        page.DisksRefreshed();
        caseView.waitTime = c.waitTime;
        caseView.password = c.password;
        caseView.menuName = c.menuName;
        page.InstallClicked();
        // The whole focus list is compared, so each refusal must focus exactly one input, and
        // acceptance must focus none.
        EXPECT_EQ(caseView.focused, c.focus) << c.label;
        ASSERT_EQ(caseView.boxes.size(), 1u) << c.label;
        if (c.expected) {
            EXPECT_EQ(caseView.boxes[0].Text, c.expected) << c.label;
            EXPECT_EQ(caseView.boxes[0].Caption, kCaption) << c.label;
            EXPECT_EQ(caseView.boxes[0].Icon, TPageIcon::Information) << c.label;
            EXPECT_TRUE(caseModel.installs.empty()) << c.label;
        } else {
            // For an accepted row, the single box is the confirmation, and the default Ok answer
            // lets exactly one install through.
            EXPECT_EQ(caseView.boxes[0].Buttons, TPageButtons::OkCancel) << c.label << ": the confirmation";
            EXPECT_EQ(caseModel.installs.size(), 1u) << c.label;
        }
    }
}

TEST_F(LocalPage, UninstallAsksWhenInstalledAndRemovesFullyUnlessATaskIsPending)
{
    for (const bool pending : {false, true}) {
        TFakeLocalView caseView;
        TFakeLocalModel caseModel;
        caseModel.installed = true;
        caseModel.pending = pending;
        TLocalPresenter page(caseView);
        page.SetModel(&caseModel);
        // SetModel on its own, with no refresh, already enables uninstall from the model's
        // Installed flag.
        EXPECT_TRUE(caseView.enabled["uninstall"]);
        page.UninstallClicked();
        ASSERT_EQ(caseView.boxes.size(), 1u);
        EXPECT_EQ(caseView.boxes[0].Caption, "即将开始卸载");
        EXPECT_EQ(caseView.boxes[0].Text, "即将开始从本地硬盘卸载。\r\n您确定要继续吗？");
        EXPECT_EQ(caseView.boxes[0].Buttons, TPageButtons::OkCancel);
        EXPECT_TRUE(caseView.boxes[0].CancelDefault);
        ASSERT_EQ(caseModel.removals.size(), 1u);
        EXPECT_EQ(caseModel.removals[0].Origin, 0);
        // A pending task turns the request into a partial removal; with none pending, the removal
        // is full.
        EXPECT_EQ(caseModel.removals[0].FullRemoval, !pending);
        EXPECT_FALSE(caseView.enabled["page"]);
    }
}

TEST_F(LocalPage, UninstallWithoutTheFlagSaysNotInstalledWithTheHint)
{
    // The fixture's model starts uninstalled, so uninstall is disabled and a click shows only an
    // OK box and queues nothing.
    EXPECT_FALSE(view.enabled["uninstall"]);
    presenter.UninstallClicked();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].Text, "本地硬盘未安装。");
    EXPECT_EQ(view.boxes[0].Buttons, TPageButtons::Ok);
    EXPECT_TRUE(model.removals.empty());

    // The flag set elsewhere (a PE task's check box) shows when the page does.
    model.installed = true;
    // Shown reads Installed again, so a flag changed by other code enables uninstall.
    presenter.Shown();
    EXPECT_TRUE(view.enabled["uninstall"]);
}

TEST_F(LocalPage, UefiRefusesTheHotKeyAndThePasswordForGood)
{
    model.uefi = true;
    presenter.Shown();
    EXPECT_TRUE(view.uefiLook);

    // Under UEFI, choosing the hot key shows a box, leaves the menu method checked and keeps the
    // hot key list disabled.
    presenter.HotkeyMethodClicked();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].Text, kUefiHotkeyText);
    EXPECT_FALSE(view.hotkeyChecked);
    EXPECT_FALSE(view.enabled["hotkeys"]);
    EXPECT_FALSE(presenter.Hotkey());

    presenter.PasswordFocused();
    ASSERT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(view.boxes[1].Text, kUefiPasswordText);
    EXPECT_FALSE(view.enabled["password"]);
    // The second focus shows no box, because the password box is already disabled.
    presenter.PasswordFocused();
    EXPECT_EQ(view.boxes.size(), 2u) << "asked once";

    presenter.InstallClicked();
    ASSERT_EQ(model.installs.size(), 1u);
    // The install falls back to boot method 0, the menu.
    EXPECT_EQ(model.installs[0].BootMethod, 0);
    presenter.InstallDone("");
    EXPECT_FALSE(view.enabled["password"]) << "the completion keeps it disabled";
    EXPECT_FALSE(view.enabled["hotkeys"]);
}

TEST_F(LocalPage, BiosTakesTheHotKeyAndThePassword)
{
    // Under BIOS, no box is shown, and the password's enable state is never set at all.
    presenter.Shown();
    EXPECT_FALSE(view.uefiLook);
    presenter.HotkeyMethodClicked();
    presenter.PasswordFocused();
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_TRUE(view.enabled["hotkeys"]);
    EXPECT_EQ(view.enabled.count("password"), 0u) << "never touched";
    presenter.MenuMethodClicked();
    EXPECT_FALSE(view.enabled["hotkeys"]);
}

TEST_F(LocalPage, BlankTitleTakesTheHintWhenLeft)
{
    // A title that is blank after trimming is replaced by the hint. A non-blank title is left
    // exactly as typed, spaces included.
    view.menuName = "  ";
    view.hint = "提示";
    presenter.MenuNameLeft();
    EXPECT_EQ(view.menuName, "提示");
    view.menuName = " PE ";
    presenter.MenuNameLeft();
    EXPECT_EQ(view.menuName, " PE ");
}

TEST_F(LocalPage, CompletionsShowTheirOutcomeAndEnableTheControlsByTheirRules)
{
    // The rows fix the completion rules. Only a successful install sets the installed flag.
    // Uninstall ends enabled after either install outcome and disabled after either removal
    // outcome. The hot key list follows the chosen method. Partitions stay locked only under
    // version 1. The password box ends enabled.
    struct {
        const char* label;
        bool install;
        std::string lastError;
        bool hotkey;
        std::uint8_t peVersion;
        const char* shown;
        bool installedAfter, uninstallAfter;
    } cases[] = {
        {"install", true, "", true, 3, kInstallSuccessText, true, true},
        {"failed install", true, "Grub4Dos 安装失败。", false, 3, "Grub4Dos 安装失败。", false, true},
        {"removal, version 1", false, "", false, 1, kRemoveSuccessText, false, false},
        {"failed removal", false, "x", true, 3, "x", false, false},
    };
    for (const auto& c : cases) {
        TFakeLocalView caseView;
        TFakeLocalModel caseModel;
        caseModel.volumes = model.volumes;
        caseModel.peVersion = c.peVersion;
        TLocalPresenter page(caseView);
        page.SetModel(&caseModel);
        page.DisksRefreshed();
        if (c.hotkey)
            page.HotkeyMethodClicked();
        // Setting the flag against the action lets uninstall pass its not-installed check; for an
        // install, it starts false.
        caseModel.installed = !c.install;
        if (c.install)
            page.InstallClicked();
        else
            page.UninstallClicked();
        // Cleared here, so installedAfter shows only what the completion itself set.
        caseModel.installed = false; // a removal clears the flag itself
        // Step 1 of 4 gives 25% in the status; install reports 5 and removal 6 as the second
        // argument, with context 0.
        page.ProgressReported(0, c.install ? 5 : 6, 1, 4, "正在安装");
        EXPECT_TRUE(caseView.busyVisible) << c.label;
        EXPECT_EQ(caseView.status, "25% 正在安装") << c.label;
        // Clears the confirmation, so only the completion's box is counted.
        caseView.boxes.clear();

        if (c.install)
            page.InstallDone(c.lastError);
        else
            page.RemoveDone(c.lastError);
        EXPECT_FALSE(caseView.busyVisible) << c.label;
        ASSERT_EQ(caseView.boxes.size(), 1u) << c.label;
        EXPECT_EQ(caseView.boxes[0].Text, c.shown) << c.label;
        EXPECT_EQ(caseModel.installed, c.installedAfter) << c.label;
        EXPECT_TRUE(caseView.enabled["page"]) << c.label;
        EXPECT_EQ(caseView.enabled["uninstall"], c.uninstallAfter) << c.label;
        EXPECT_EQ(caseView.enabled["hotkeys"], c.hotkey) << c.label;
        EXPECT_EQ(caseView.enabled["partitions"], c.peVersion != 1) << c.label;
        EXPECT_TRUE(caseView.enabled["password"]) << c.label;
    }
}

TEST_F(LocalPage, OtherProgressAndContextsLeaveThePageAlone)
{
    // Context 0 with 3, and the other contexts with any value, leave the busy sign and status
    // untouched.
    presenter.ProgressReported(0, 3, 1, 2, "USB");
    presenter.ProgressReported(4, 5, 1, 2, "backup page");
    presenter.ProgressReported(2, 6, 1, 2, "wizard");
    EXPECT_FALSE(view.busyVisible);
    EXPECT_TRUE(view.status.empty());
}

TEST_F(LocalPage, PersonalisationEndsOnThePageThatStartedIt)
{
    // A customisation this page did not start returns false and changes nothing on the view.
    EXPECT_FALSE(presenter.CustomiseDone("")) << "the USB page's run";
    EXPECT_TRUE(view.log.empty());
    // Queues the work, disables the custom button and shows the starting cursor, in that order.
    presenter.CustomClicked();
    EXPECT_EQ(model.customisations, 1);
    EXPECT_EQ(view.log, (std::vector<std::string>{"custom off", "cursor start"}));
    // Returns true, restores the cursor and button, brings the main window back and shows the
    // error text. A second call returns false, because the run is over.
    EXPECT_TRUE(presenter.CustomiseDone("失败"));
    EXPECT_EQ(view.log, (std::vector<std::string>{"custom off", "cursor start", "cursor normal", "custom on",
                                                  "main back"}));
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].Text, "失败");
    EXPECT_FALSE(presenter.CustomiseDone(""));
}

TEST_F(LocalPage, WithoutAModelNothingIsListedOrQueued)
{
    // With no model bound, every action lists nothing, asks nothing and queues nothing.
    TFakeLocalView bareView;
    TLocalPresenter bare(bareView);
    bare.DisksRefreshed();
    bare.InstallClicked();
    bare.UninstallClicked();
    bare.HotkeyMethodClicked();
    EXPECT_TRUE(bareView.items.empty());
    EXPECT_TRUE(bareView.boxes.empty());
}

} // namespace
