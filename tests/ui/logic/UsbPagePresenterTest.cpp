/*
 * Tests the USB page presenter with a view that records message boxes, the device list and an
 * ordered log of enable, busy and cursor calls, and a model that returns set disk facts and
 * records each queued task. SetUp gives the presenter its model, and DisksRefreshed builds the
 * list and selection that the buttons then act on. Make, upgrade, reset and test run pre-checks
 * and questions through the view's Ask before they queue a task and turn the page off. The Done
 * callbacks and ProgressReported later report outcomes, hide the busy sign and turn the page back
 * on.
 */
#include "ui/logic/UsbPagePresenter.h"

#include "ui/logic/UsbPageTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The view hands this caption to the presenter, and every plain information box is expected to
// carry it.
const char* kCaption = "Veltra U盘启动工具";

// Records what the page was told; answers every box with `answer`.
class TFakePageView : public IUsbPageView {
public:
    // One entry per Ask call, so tests can check both how many boxes appeared and what each said.
    struct TBox {
        std::string Text, Caption;
        TPageButtons Buttons;
        TPageIcon Icon;
        bool CancelDefault;
    };
    std::vector<TBox> boxes;
    TPageAnswer answer = TPageAnswer::Ok;
    std::vector<std::string> items;
    // Start values that no test expects, so a call that never came is visible.
    int selected = -2;
    int fileSystemShown = -1;
    // Enable, busy, cursor and main-window calls go into one list in the order they came, since
    // the tests check the sequence as well as the final state.
    std::vector<std::string> log;
    std::string status;
    bool busyVisible = false;

    TPageAnswer Ask(const std::string& text, const std::string& caption, TPageButtons buttons, TPageIcon icon,
                    bool cancelDefault) override
    {
        boxes.push_back({text, caption, buttons, icon, cancelDefault});
        return answer;
    }
    std::string Caption() override { return kCaption; }
    void ShowDevices(const std::vector<std::string>& texts, int index) override
    {
        items = texts;
        selected = index;
    }
    void SetFileSystemIndex(int index) override { fileSystemShown = index; }
    void SetPageEnabled(bool enabled) override { log.push_back(enabled ? "page on" : "page off"); }
    void SetCustomEnabled(bool enabled) override { log.push_back(enabled ? "custom on" : "custom off"); }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetBusyVisible(bool visible) override
    {
        busyVisible = visible;
        log.push_back(visible ? "busy shown" : "busy hidden");
    }
    void SetStartingCursor(bool starting) override
    {
        log.push_back(starting ? "cursor start" : "cursor normal");
    }
    void BringMainWindowBack() override { log.push_back("main back"); }
};

// The disks and facts of a machine; records what was queued.
class TFakePageModel : public IUsbPageModel {
public:
    std::vector<TUsbDisk> disks;
    bool systemSpace = true;
    bool inUse = false;
    std::vector<std::string> letters{"E:"};
    std::string programDrive = "C:";
    std::uint8_t capacity = 0;
    bool exFat = true;
    // Upper-case hex; the make test expects the presenter to pass it on lower-cased.
    std::string code = "0123ABCDEF0123ABCDEF0123ABCDEF01";
    // The make test expects this value in the queued settings' Scheme.
    std::uint8_t scheme = 2;

    std::vector<std::string> queued;
    TMakeSettings made;
    std::string madeCode;
    int madeFileSystem = -1;
    std::string upgradeCaption;
    int firmware = -1;

    std::vector<TUsbDisk> Disks() override { return disks; }
    // True only while systemSpace is set and the presenter asks for exactly 1 GiB, so the tests
    // also pin the amount the space check needs.
    bool WindowsDriveHasSpace(std::uint64_t bytes) override { return systemSpace && bytes == 1073741824; }
    bool InUse(std::uint32_t) override { return inUse; }
    std::vector<std::string> DiskLetters(std::uint32_t) override { return letters; }
    std::string ProgramDrive() override { return programDrive; }
    std::uint8_t CheckCapacity(std::uint32_t) override { return capacity; }
    // Always fills the message, supported or not, so the refusal box can be checked against it.
    bool ExFatSupported(std::string& message) override
    {
        message = "此系统不支持exFAT";
        return exFat;
    }
    std::string NewJobCode() override { return code; }
    std::uint8_t DefaultScheme() override { return scheme; }
    // Each queue call leaves "<task> <disk>" in queued and keeps its arguments for later
    // assertions.
    void QueueMake(std::uint32_t disk, const TMakeSettings& settings, const std::string& jobCode,
                   std::uint8_t fileSystem) override
    {
        queued.push_back("make " + std::to_string(disk));
        made = settings;
        madeCode = jobCode;
        madeFileSystem = fileSystem;
    }
    void QueueUpgrade(std::uint32_t disk, const std::string& caption) override
    {
        queued.push_back("upgrade " + std::to_string(disk));
        upgradeCaption = caption;
    }
    void QueueRestoreSpace(std::uint32_t disk) override
    {
        queued.push_back("restore " + std::to_string(disk));
    }
    void QueueTestBoot(std::uint32_t disk, std::uint8_t mode) override
    {
        queued.push_back("test " + std::to_string(disk));
        firmware = mode;
    }
    void QueueCustomise() override { queued.push_back("customise"); }
};

constexpr std::uint64_t kGiB = 1073741824;

// Sticks carry 2 in the third field and the hard disk in WithStick carries 1; the list test shows
// only the former appear, and only when the size is not zero.
TUsbDisk Stick(std::uint32_t number, std::uint64_t size, std::vector<std::string> letters = {"E:"})
{
    return {number, "Kingston DT", 2, size, std::move(letters)};
}

class UsbPage : public ::testing::Test {
protected:
    // The presenter is built with the view alone, so the model is attached here; one test detaches
    // it again with nullptr.
    void SetUp() override { presenter.SetModel(&model); }
    // One 8 GiB stick listed and selected.
    void WithStick()
    {
        // Disk 0 is a fixed drive on C:, so the stick, disk 1, is the only item and is selected at
        // index 0; queued tasks therefore read "... 1".
        model.disks = {{0, "WDC WD10", 1, 500 * kGiB, {"C:"}}, Stick(1, 8 * kGiB)};
        presenter.DisksRefreshed();
    }

    TFakePageView view;
    TFakePageModel model;
    TUsbPagePresenter presenter{view};
};

TEST_F(UsbPage, ListsOnlyUsbDisksWithASizeAndSelectsTheFirst)
{
    // Items read "(hdN) letters name (size GB)": letters are joined with commas and left out when
    // there are none, 8 GiB prints as 8.0 GB, and the zero-size stick and the hard disk are
    // dropped.
    model.disks = {{0, "WDC WD10", 1, 500 * kGiB, {"C:"}},
                   Stick(1, 0),
                   Stick(2, 8 * kGiB, {"E:", "F:"}),
                   Stick(3, 16 * kGiB, {})};
    presenter.DisksRefreshed();
    EXPECT_EQ(view.items,
              (std::vector<std::string>{"(hd2) E:,F: Kingston DT (8.0 GB)", "(hd3) Kingston DT (16.0 GB)"}));
    EXPECT_EQ(view.selected, 0);
}

TEST_F(UsbPage, PlaceholderStandsInForAnEmptyListAndGoesWhenAStickArrives)
{
    // With no listed stick the placeholder text becomes the single item and is selected at 0, and
    // it goes as soon as a refresh finds a stick.
    model.disks = {{0, "WDC WD10", 1, 500 * kGiB, {"C:"}}, Stick(1, 0)};
    presenter.DisksRefreshed();
    EXPECT_EQ(view.items, std::vector<std::string>{kUsbPlaceholder});
    EXPECT_EQ(view.selected, 0);

    model.disks.push_back(Stick(4, 8 * kGiB));
    presenter.DisksRefreshed();
    EXPECT_EQ(view.items, std::vector<std::string>{"(hd4) E: Kingston DT (8.0 GB)"});
    EXPECT_EQ(view.selected, 0);
}

TEST_F(UsbPage, WithoutAStickEveryButtonButPersonalisationShowsThePlaceholder)
{
    // The model has no disks, so the list holds only the placeholder; make, upgrade and reset each
    // show it in an information box, and TestClicked shows it and returns false instead of opening
    // the menu.
    presenter.DisksRefreshed();
    presenter.MakeClicked();
    presenter.UpgradeClicked();
    presenter.ResetClicked();
    EXPECT_FALSE(presenter.TestClicked()) << "the test menu stays closed";
    ASSERT_EQ(view.boxes.size(), 4u);
    for (const auto& box : view.boxes) {
        EXPECT_EQ(box.Text, kUsbPlaceholder);
        EXPECT_EQ(box.Caption, kCaption);
        EXPECT_EQ(box.Buttons, TPageButtons::Ok);
        EXPECT_EQ(box.Icon, TPageIcon::Information);
    }
    EXPECT_TRUE(model.queued.empty());
    EXPECT_TRUE(view.log.empty()) << "the page stays enabled";

    // Personalisation needs no stick: it queues at once, turns off the customise control, then
    // sets the starting cursor, with no box.
    presenter.CustomClicked();
    EXPECT_EQ(model.queued, std::vector<std::string>{"customise"});
    EXPECT_EQ(view.log, (std::vector<std::string>{"custom off", "cursor start"}));
    EXPECT_EQ(view.boxes.size(), 4u);
}

// Each failing pre-check stops make, upgrade, reset and test with its text; the
// first one that fails is the one shown.
TEST_F(UsbPage, PreChecksRefuseInTheirOrder)
{
    // The checks run in a fixed order, free space on the system drive, the disk in use, then the
    // program running from the stick, so turning on more failures only changes the text when an
    // earlier check fails. The drive the program runs from is matched against every letter of the
    // stick, ignoring case.
    struct {
        const char* label;
        bool space, inUse;
        std::vector<std::string> letters;
        std::string programDrive;
        const char* expected;
    } cases[] = {
        {"all fail: system space first", false, true, {"E:"}, "E:", kLowSystemSpaceText},
        {"in use before own stick", true, true, {"E:"}, "E:", kDiskInUseText},
        {"running from the stick", true, false, {"F:", "E:"}, "E:", kOwnStickText},
        {"letter case ignored", true, false, {"e:"}, "E:", kOwnStickText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The list is rebuilt each round, and the facts are changed afterwards because the checks
        // read them at click time.
        WithStick();
        model.systemSpace = c.space;
        model.inUse = c.inUse;
        model.letters = c.letters;
        model.programDrive = c.programDrive;
        view.boxes.clear();
        presenter.MakeClicked();
        presenter.UpgradeClicked();
        presenter.ResetClicked();
        // With a stick the test menu opens; its checks run only once a firmware entry is chosen.
        ASSERT_TRUE(presenter.TestClicked());
        presenter.TestChosen(0);
        ASSERT_EQ(view.boxes.size(), 4u);
        for (const auto& box : view.boxes) {
            EXPECT_EQ(box.Text, c.expected);
            EXPECT_EQ(box.Caption, kCaption);
        }
        EXPECT_TRUE(model.queued.empty());
        EXPECT_TRUE(view.log.empty());
    }
}

TEST_F(UsbPage, MakeAsksAccordingToCapacityAndQueuesTheEfiChoice)
{
    const std::string item = "(hd1) E: Kingston DT (8.0 GB)";
    // Every make question starts with the item text and a backup warning, separated by CRLF.
    const std::string backup = item + "\r\n请自行备份该U盘的重要数据，以免丢失。\r\n";
    // CheckCapacity decides the dialog. 0 asks OK/Cancel and makes with EFI. 1 asks Yes/No/Cancel,
    // where Yes means EFI and No means none. 2 warns and makes without EFI. 3 refuses with an
    // information box. 4, which no branch names, queues directly with EFI and shows no box.
    struct {
        const char* label;
        std::uint8_t capacity;
        TPageAnswer answer;
        std::string text; // "" for no box
        const char* caption;
        TPageButtons buttons;
        bool queued, efi;
    } cases[] = {
        {"4 GiB or more: no EFI question", 0, TPageAnswer::Ok, backup + "您确定要继续制作吗？", kMakeCaption,
         TPageButtons::OkCancel, true, true},
        {"4 GiB or more, cancelled", 0, TPageAnswer::Cancel, backup + "您确定要继续制作吗？", kMakeCaption,
         TPageButtons::OkCancel, false, false},
        {"EFI fits, yes", 1, TPageAnswer::Yes, backup + "新版本支持EFI启动，是否扩展EFI启动支持？",
         kMakeCaption, TPageButtons::YesNoCancel, true, true},
        {"EFI fits, no", 1, TPageAnswer::No, backup + "新版本支持EFI启动，是否扩展EFI启动支持？",
         kMakeCaption, TPageButtons::YesNoCancel, true, false},
        {"EFI fits, cancel", 1, TPageAnswer::Cancel, backup + "新版本支持EFI启动，是否扩展EFI启动支持？",
         kMakeCaption, TPageButtons::YesNoCancel, false, false},
        {"only UD fits", 2, TPageAnswer::Ok,
         backup + "但由于U盘空间不足，无法扩展EFI启动。若需要支持EFI启动，请使用更大容量U盘制作。\r\n您确定要"
                  "继续制作吗？",
         kMakeCaption, TPageButtons::OkCancel, true, false},
        {"only UD fits, cancelled", 2, TPageAnswer::Cancel,
         backup + "但由于U盘空间不足，无法扩展EFI启动。若需要支持EFI启动，请使用更大容量U盘制作。\r\n您确定要"
                  "继续制作吗？",
         kMakeCaption, TPageButtons::OkCancel, false, false},
        {"too small", 3, TPageAnswer::Ok, kStickTooSmallText, kCaption, TPageButtons::Ok, false, false},
        {"any other answer: no box, EFI", 4, TPageAnswer::Cancel, "", "", TPageButtons::Ok, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The view is cleared each round, while the presenter and its selection carry over.
        view = {};
        model.queued.clear();
        model.made = {};
        WithStick();
        model.capacity = c.capacity;
        view.answer = c.answer;
        presenter.MakeClicked();
        if (c.text.empty()) {
            EXPECT_TRUE(view.boxes.empty());
        } else {
            ASSERT_EQ(view.boxes.size(), 1u);
            EXPECT_EQ(view.boxes[0].Text, c.text);
            EXPECT_EQ(view.boxes[0].Caption, c.caption);
            EXPECT_EQ(view.boxes[0].Buttons, c.buttons);
            // Every question (capacity below 3) uses the question icon with Cancel as default; the
            // refusal at 3 is plain information.
            const bool question = c.capacity < 3;
            EXPECT_EQ(view.boxes[0].Icon, question ? TPageIcon::Question : TPageIcon::Information);
            EXPECT_EQ(view.boxes[0].CancelDefault, question);
        }
        if (c.queued) {
            EXPECT_EQ(model.queued, std::vector<std::string>{"make 1"});
            EXPECT_EQ(model.made.Efi, c.efi);
            // A queued make turns the page off once; a refused or cancelled one leaves the log
            // empty.
            EXPECT_EQ(view.log, std::vector<std::string>{"page off"});
        } else {
            EXPECT_TRUE(model.queued.empty());
            EXPECT_TRUE(view.log.empty());
        }
    }
}

TEST_F(UsbPage, MakeQueuesThePagesChoicesAndALowerCaseJobCode)
{
    WithStick();
    presenter.UsbModeSelected(1);
    presenter.FileSystemSelected(0);
    // Setting these before the click shows that QueueMake receives settings built by the
    // presenter, with zero retries and both flags clear, rather than anything left over.
    model.made.RetryCount = 7;
    model.made.UserRetry = true;
    presenter.MakeClicked();
    ASSERT_EQ(model.queued, std::vector<std::string>{"make 1"});
    EXPECT_EQ(model.made.UsbMode, 1);
    EXPECT_EQ(model.made.Scheme, 2);
    EXPECT_EQ(model.made.RetryCount, 0);
    EXPECT_FALSE(model.made.VerifyFailed);
    EXPECT_FALSE(model.made.UserRetry);
    // The page's USB mode and file system, the model's default scheme and the lower-cased job code
    // all reach the queued make.
    EXPECT_EQ(model.madeCode, "0123abcdef0123abcdef0123abcdef01");
    EXPECT_EQ(model.madeFileSystem, 0);
}

TEST_F(UsbPage, ExFatWithoutSupportExplainsAndPutsThePreviousChoiceBack)
{
    WithStick();
    presenter.FileSystemSelected(0); // FAT32 accepted
    model.exFat = false;
    // Without support the model's message appears as an error, and the selector is put back to the
    // last accepted value, 0, both in the view and in the presenter.
    presenter.FileSystemSelected(1);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].Text, "此系统不支持exFAT");
    EXPECT_EQ(view.boxes[0].Icon, TPageIcon::Error);
    EXPECT_EQ(view.boxes[0].Caption, kCaption);
    EXPECT_EQ(view.fileSystemShown, 0);
    EXPECT_EQ(presenter.FileSystem(), 0);
    presenter.MakeClicked();
    EXPECT_EQ(model.madeFileSystem, 0) << "the make takes the choice put back";

    model.exFat = true;
    presenter.FileSystemSelected(1);
    EXPECT_EQ(presenter.FileSystem(), 1);
    // Picking exFAT again once it is supported asks nothing; the only other box is the make's
    // question.
    EXPECT_EQ(view.boxes.size(), 2u) << "only the make's question";
}

TEST_F(UsbPage, UpgradeResetAndTestQueueTheirTasks)
{
    WithStick();
    const std::string item = "(hd1) E: Kingston DT (8.0 GB)";
    // The upgrade is queued with the selected item's text as its caption and shows no box of its
    // own.
    presenter.UpgradeClicked();
    EXPECT_EQ(model.upgradeCaption, item);
    EXPECT_TRUE(view.boxes.empty()) << "the upgrade asks its own questions";

    // Reset asks OK/Cancel with Cancel as default: the cancelled click queues nothing, and the
    // second click, answered OK, queues the restore.
    view.answer = TPageAnswer::Cancel;
    presenter.ResetClicked();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].Text, item + "\r\n请自行备份该U盘的重要数据，以免丢失。\r\n您确定要继续吗？");
    EXPECT_EQ(view.boxes[0].Caption, kResetCaption);
    EXPECT_EQ(view.boxes[0].Buttons, TPageButtons::OkCancel);
    EXPECT_TRUE(view.boxes[0].CancelDefault);
    view.answer = TPageAnswer::Ok;
    presenter.ResetClicked();

    // The chosen menu position goes to the model as the firmware mode, in the order the menu texts
    // list BIOS, UEFI 64 and UEFI 32.
    for (int position : {0, 1, 2}) {
        presenter.TestChosen(position);
        EXPECT_EQ(model.firmware, position);
    }
    EXPECT_EQ(model.queued,
              (std::vector<std::string>{"upgrade 1", "restore 1", "test 1", "test 1", "test 1"}));
    // Each of the five queued tasks turns the page off once.
    EXPECT_EQ(view.log, std::vector<std::string>(5, "page off"));
    EXPECT_EQ(TUsbPagePresenter::TestMenuTexts(),
              (std::vector<std::string>{"BIOS", "UEFI 64位", "UEFI 32位"}));
}

TEST_F(UsbPage, CompletionsShowTheOutcomeAndEnableThePage)
{
    using TDone = void (TUsbPagePresenter::*)(const std::string&);
    // Each completion is called through a member pointer: an empty lastError shows that task's
    // success text, and any other text is shown as it is. Either way the box is information, the
    // busy sign hides, and then the page comes back on.
    struct {
        const char* label;
        TDone done;
        std::string lastError;
        std::string expected;
    } cases[] = {
        {"make", &TUsbPagePresenter::MakeDone, "", kMakeSuccessText},
        {"make failed", &TUsbPagePresenter::MakeDone, "写入失败", "写入失败"},
        {"upgrade write", &TUsbPagePresenter::UpgradeWriteDone, "", kUpgradeSuccessText},
        {"upgrade write failed", &TUsbPagePresenter::UpgradeWriteDone, "升级失败", "升级失败"},
        {"space restore", &TUsbPagePresenter::RestoreSpaceDone, "", kRestoreSpaceSuccessText},
        {"space restore failed", &TUsbPagePresenter::RestoreSpaceDone, "还原失败", "还原失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        view = {};
        // Reporting progress first shows the busy sign, so its hiding by the completion shows in
        // the log.
        presenter.ProgressReported(0, 3, 1, 2, "正在写入");
        EXPECT_TRUE(view.busyVisible);
        (presenter.*c.done)(c.lastError);
        ASSERT_EQ(view.boxes.size(), 1u);
        EXPECT_EQ(view.boxes[0].Text, c.expected);
        EXPECT_EQ(view.boxes[0].Caption, kCaption);
        EXPECT_EQ(view.boxes[0].Icon, TPageIcon::Information);
        EXPECT_EQ(view.log, (std::vector<std::string>{"busy shown", "busy hidden", "page on"}));
    }
}

TEST_F(UsbPage, UpgradeTestAndPersonalisationEndings)
{
    // A finished upgrade check leaves the page locked because the write task follows; a declined
    // upgrade and a test boot unlock it, silently when their message is empty.
    presenter.UpgradeDone(true, "");
    EXPECT_TRUE(view.log.empty()) << "the write task keeps the page locked";
    presenter.UpgradeDone(false, "");
    presenter.TestBootDone("");
    EXPECT_EQ(view.log, (std::vector<std::string>{"page on", "page on"}));
    EXPECT_TRUE(view.boxes.empty()) << "a declined upgrade and a test boot that ran say nothing";

    // A task that could not run says why before the page unlocks.
    view = {};
    presenter.UpgradeDone(false, "离线状态");
    presenter.TestBootDone("内存不足");
    ASSERT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(view.boxes[0].Text, "离线状态");
    EXPECT_EQ(view.boxes[1].Text, "内存不足");
    EXPECT_EQ(view.log, (std::vector<std::string>{"page on", "page on"}));

    view = {};
    // Personalisation ending restores the cursor, re-enables its control and brings the main
    // window back, in that order; only a non-empty message adds a box.
    presenter.CustomiseDone("");
    EXPECT_EQ(view.log, (std::vector<std::string>{"cursor normal", "custom on", "main back"}));
    EXPECT_TRUE(view.boxes.empty());
    presenter.CustomiseDone("个性化失败");
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].Text, "个性化失败");
}

TEST_F(UsbPage, ProgressOfTheStickKindsShowsOnTheStatusLabel)
{
    // Percent is position over total, rounded: 1/2 gives 50% and 2/3, 66.7, gives 67%. Kind 4 with
    // position equal to total, or a total of 0, shows the text alone. Kinds 5 and 0, or context 2,
    // leave the status and busy sign untouched.
    struct {
        const char* label;
        int context, kind;
        std::int64_t position, total;
        std::string expected; // "" when the page is not told
    } cases[] = {
        {"kind 3 halfway", 0, 3, 1, 2, "50% 正在制作"},
        {"kind 2 rounded", 0, 2, 2, 3, "67% 正在制作"},
        {"kind 4 at the end: text alone", 0, 4, 5, 5, "正在制作"},
        {"no total: text alone", 0, 3, 0, 0, "正在制作"},
        {"another page's kind", 0, 5, 1, 2, ""},
        {"the refresh", 0, 0, 1, 2, ""},
        {"another screen", 2, 3, 1, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        view = {};
        presenter.ProgressReported(c.context, c.kind, c.position, c.total, "正在制作");
        EXPECT_EQ(view.status, c.expected);
        EXPECT_EQ(view.busyVisible, !c.expected.empty());
    }
}

TEST_F(UsbPage, WithoutAModelNothingIsQueuedAndThePlaceholderShows)
{
    // Without a model the list still shows the placeholder, but make and personalise do nothing,
    // not even show a box.
    presenter.SetModel(nullptr);
    presenter.DisksRefreshed();
    EXPECT_EQ(view.items, std::vector<std::string>{kUsbPlaceholder});
    presenter.MakeClicked();
    presenter.CustomClicked();
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_TRUE(view.log.empty());
}

} // namespace
