#pragma once

#include "engine/MakeSettings.h"
#include "ui/logic/PageBoxes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A disk as the USB page sees it.
struct TUsbDisk {
    std::uint32_t Number = 0;
    std::string Name;
    std::uint8_t DiskType = 1; // 1 fixed, 2 removable or USB
    std::uint64_t Size = 0;
    std::vector<std::string> Letters; // "X:" of its partitions that have one
};

// What the Win32 page does for the presenter: it only draws and asks.
class IUsbPageView {
public:
    virtual ~IUsbPageView() = default;
    // A message box owned by the page; cancelDefault: Cancel is the default button.
    virtual TPageAnswer Ask(const std::string& text, const std::string& caption, TPageButtons buttons,
                            TPageIcon icon, bool cancelDefault) = 0;
    // The page's caption, which is the main window's.
    virtual std::string Caption() = 0;
    // cbbUSBDevice's items; selected: -1 for none.
    virtual void ShowDevices(const std::vector<std::string>& items, int selected) = 0;
    virtual void SetFileSystemIndex(int index) = 0;
    // The page and every control on it.
    virtual void SetPageEnabled(bool enabled) = 0;
    virtual void SetCustomEnabled(bool enabled) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    // lblStatus and imgScanning; the animation runs while they show.
    virtual void SetBusyVisible(bool visible) = 0;
    // The application-start cursor over the page, or the normal one.
    virtual void SetStartingCursor(bool starting) = 0;
    // The main window is shown again and brought to the front.
    virtual void BringMainWindowBack() = 0;
};

// The worker's, the disks' and the configuration's side, as the page sees it.
class IUsbPageModel {
public:
    virtual ~IUsbPageModel() = default;
    // Every disk of the disk list, in list order.
    virtual std::vector<TUsbDisk> Disks() = 0;
    virtual bool WindowsDriveHasSpace(std::uint64_t bytes) = 0;
    virtual bool InUse(std::uint32_t disk) = 0;
    // The letters ("X:") the disk's partitions have now.
    virtual std::vector<std::string> DiskLetters(std::uint32_t disk) = 0;
    // The drive ("X:") the program runs from.
    virtual std::string ProgramDrive() = 0;
    // The make's size test (0 4 GiB or more, 1 UD and EFI fit, 2 only UD, 3 too small or unknown).
    virtual std::uint8_t CheckCapacity(std::uint32_t disk) = 0;
    // out message: why not, when the system cannot format exFAT.
    virtual bool ExFatSupported(std::string& message) = 0;
    virtual std::string NewJobCode() = 0;
    virtual std::uint8_t DefaultScheme() = 0;
    virtual void QueueMake(std::uint32_t disk, const TMakeSettings& settings, const std::string& jobCode,
                           std::uint8_t fileSystem) = 0;
    // caption: the device list's text, for the upgrade's own questions.
    virtual void QueueUpgrade(std::uint32_t disk, const std::string& caption) = 0;
    virtual void QueueRestoreSpace(std::uint32_t disk) = 0;
    // firmware: a TBootMode.
    virtual void QueueTestBoot(std::uint32_t disk, std::uint8_t firmware) = 0;
    virtual void QueueCustomise() = 0;
};

// The USB page's decisions; the Win32 page forwards its clicks and the main
// window forwards the worker's events here. Runs on the user-interface thread.
class TUsbPagePresenter {
public:
    explicit TUsbPagePresenter(IUsbPageView& view) : view_(view) {}

    // in: the model while the worker runs, nullptr once it has gone; without
    // one the page lists nothing and its buttons do nothing.
    void SetModel(IUsbPageModel* model) { model_ = model; }

    // The choices of the two fixed lists, and those chosen at start.
    static std::vector<std::string> UsbModeTexts();
    static std::vector<std::string> FileSystemTexts();
    static std::vector<std::string> TestMenuTexts();
    static constexpr int kInitialUsbMode = 0;    // USB-HDD
    static constexpr int kInitialFileSystem = 2; // NTFS

    // The disk list changed: the device list is built anew.
    void DisksRefreshed();
    // cbbUSBDeviceChange: the user chose an item, or the list was rebuilt.
    void DeviceSelected(int index);
    void UsbModeSelected(int index) { usbMode_ = index; }
    // cbbFileSystemSelect.
    void FileSystemSelected(int index);

    void MakeClicked();
    void UpgradeClicked();
    void ResetClicked();
    // true: the test menu opens (a disk is selected).
    bool TestClicked();
    // item: the test menu's position (TBootMode).
    void TestChosen(int item);
    void CustomClicked();

    // The worker's events for the page.
    void ProgressReported(int context, int kind, std::int64_t position, std::int64_t total,
                          const std::string& text);
    void MakeDone(const std::string& lastError);
    void UpgradeWriteDone(const std::string& lastError);
    void RestoreSpaceDone(const std::string& lastError);
    // continued: the upgrade went on with a write task (the worker's result flag).
    // lastError: why the task could not run (a declined upgrade leaves none).
    void UpgradeDone(bool continued, const std::string& lastError);
    void TestBootDone(const std::string& lastError);
    void CustomiseDone(const std::string& lastError);

    const std::vector<std::string>& Items() const { return texts_; }
    int Selected() const { return selected_; }
    int FileSystem() const { return fileSystem_; }

private:
    struct TItem {
        std::string Text;
        std::optional<TUsbDisk> Disk; // none: the placeholder
    };
    // The selected disk, or the list's text in an information box.
    std::optional<TUsbDisk> SelectedDisk();
    std::string SelectedText() const;
    bool PreChecksPass(const TUsbDisk& disk);
    void Inform(const std::string& text);
    void StickJobDone(const std::string& lastError, const char* success);
    void Show();

    IUsbPageView& view_;
    IUsbPageModel* model_ = nullptr;
    std::vector<TItem> items_;
    std::vector<std::string> texts_;
    int selected_ = -1;
    int usbMode_ = kInitialUsbMode;
    int fileSystem_ = kInitialFileSystem; // the last accepted choice
};
