#pragma once

#include "engine/LocalRequests.h"
#include "ui/logic/PageBoxes.h"

#include <cstdint>
#include <string>
#include <vector>

// A volume as the local page sees it.
struct TLocalVolume {
    std::uint32_t Disk = 0;
    std::uint8_t DiskType = 1; // 1 fixed, 2 removable or USB
    std::uint64_t DiskSize = 0;
    std::string Letter; // "C:"; empty when it has none of its own
    std::string VolumeLabel;
    std::string FileSystem;
    std::uint64_t Free = 0;
    bool Windows = false; // holds the Windows folder
    bool System = false;  // the partition the firmware starts Windows from
    TPartitionRef Partition;
};

// The page's boxes that a refused input sends the user back to.
enum class TLocalInput { WaitTime, Password, MenuName };

// What the Win32 page does for the presenter: it only draws and asks.
class ILocalPageView {
public:
    virtual ~ILocalPageView() = default;
    // A message box owned by the page; cancelDefault: Cancel is the default button.
    virtual TPageAnswer Ask(const std::string& text, const std::string& caption, TPageButtons buttons,
                            TPageIcon icon, bool cancelDefault) = 0;
    // The page's caption, which is the main window's.
    virtual std::string Caption() = 0;
    // cbbPartition's items; selected: -1 for none.
    virtual void ShowPartitions(const std::vector<std::string>& items, int selected) = 0;
    virtual void SetPartitionIndex(int index) = 0;
    virtual void SetPartitionListEnabled(bool enabled) = 0;
    // Checks rbHotkey (true) or rbMenu (false).
    virtual void SetBootMethod(bool hotkey) = 0;
    virtual void SetHotkeyListEnabled(bool enabled) = 0;
    virtual void SetPasswordEnabled(bool enabled) = 0;
    // The hot-key radio button and the password label in the grey text colour.
    virtual void SetUefiLook(bool uefi) = 0;
    virtual void SetUninstallEnabled(bool enabled) = 0;
    // The page and every control on it.
    virtual void SetPageEnabled(bool enabled) = 0;
    virtual void Focus(TLocalInput input) = 0;
    // The inputs as typed or chosen.
    virtual std::string WaitTimeText() = 0;
    virtual std::string PasswordText() = 0;
    virtual std::string HotkeyText() = 0;
    virtual std::string MenuNameText() = 0;
    virtual void SetMenuNameText(const std::string& text) = 0;
    // The title box's hint text.
    virtual std::string MenuNameHint() = 0;
    virtual void SetCustomEnabled(bool enabled) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    // lblStatus and imgScanning; the animation runs while they show.
    virtual void SetBusyVisible(bool visible) = 0;
    // The application-start cursor over the page, or the normal one.
    virtual void SetStartingCursor(bool starting) = 0;
    // The main window is shown again and brought to the front.
    virtual void BringMainWindowBack() = 0;
};

// The worker's, the disks', the configuration's and the local-mode flags'
// side, as the page sees it.
class ILocalPageModel {
public:
    virtual ~ILocalPageModel() = default;
    // Every volume of every disk of the disk list, in list order.
    virtual std::vector<TLocalVolume> Volumes() = 0;
    virtual bool WindowsDriveHasSpace(std::uint64_t bytes) = 0;
    virtual bool IsUefi() = 0;
    virtual std::uint8_t WinPEVer() = 0;
    // The Install flag: local mode counts as installed.
    virtual bool Installed() = 0;
    virtual void SetInstalled(bool installed) = 0;
    // A PE task waits for the next start.
    virtual bool TaskPending() = 0;
    virtual void QueueInstall(const TLocalInstallRequest& request) = 0;
    virtual void QueueRemove(const TLocalRemoveRequest& request) = 0;
    virtual void QueueCustomise() = 0;
};

// The local page's decisions; the Win32 page forwards its clicks and focus
// changes, and the main window the worker's events, here. Runs on the
// user-interface thread.
class TLocalPresenter {
public:
    explicit TLocalPresenter(ILocalPageView& view) : view_(view) {}

    // in: the model while the worker runs, nullptr once it has gone; without
    // one the page lists nothing and its buttons do nothing.
    void SetModel(ILocalPageModel* model);

    // The choices of the two fixed lists, and those chosen at start.
    static std::vector<std::string> HotkeyTexts();
    static std::vector<std::string> WaitTimeTexts();
    static constexpr int kInitialHotkey = 4;   // F11
    static constexpr int kInitialWaitTime = 1; // 5 seconds

    // The disk list changed: the partition list is built anew.
    void DisksRefreshed();
    // cbbPartition's choice.
    void PartitionSelected(int index);
    // The PE version menu: version 1 starts only from the system partition.
    void SelectSystemPartition();
    void SetPartitionListEnabled(bool enabled);
    // The page comes into view.
    void Shown();

    void MenuMethodClicked();
    void HotkeyMethodClicked();
    void PasswordFocused();
    void MenuNameLeft();
    void InstallClicked();
    void UninstallClicked();
    void CustomClicked();

    // The worker's events for the page.
    void ProgressReported(int context, int kind, std::int64_t position, std::int64_t total,
                          const std::string& text);
    void InstallDone(const std::string& lastError);
    void RemoveDone(const std::string& lastError);
    // true when this page started the personalisation tool and took its end.
    bool CustomiseDone(const std::string& lastError);

    const std::vector<std::string>& Items() const { return texts_; }
    int Selected() const { return selected_; }
    bool Hotkey() const { return hotkey_; }

private:
    void Inform(const std::string& text);
    // Refused: the text is shown and the box gets the focus.
    void Refuse(const char* text, TLocalInput input);
    void ApplyUefi();
    void TaskDone(const std::string& lastError, const char* success, bool installed);
    int IndexOf(bool system) const;

    ILocalPageView& view_;
    ILocalPageModel* model_ = nullptr;
    std::vector<TLocalVolume> items_;
    std::vector<std::string> texts_;
    int selected_ = -1;
    bool hotkey_ = false;
    bool passwordLocked_ = false; // refused for good on a UEFI machine
    bool busy_ = false;           // a local-mode task of this page runs
    bool customising_ = false;    // this page started the personalisation tool
};

// The wait time box's text as seconds, 0 to 30; false for anything else.
bool ParseWaitTime(const std::string& text, int& seconds);
// A password the loader's menu and the boot configuration take as written:
// printable ASCII without \ / : * ? " < > |.
bool PasswordAllowed(const std::string& password);
// A menu title that a command line or boot.ini value can carry: no quote,
// no control character.
bool MenuTitleAllowed(const std::string& title);
