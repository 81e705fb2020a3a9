/*
 * Drives the USB page. DisksRefreshed turns the model's disks into list items; DeviceSelected
 * keeps the selection in range, with a placeholder item when the list is empty; Show hands the
 * texts to the view. Make, upgrade, reset and a chosen test take the selected disk, run the shared
 * pre-checks and any question, lock the page and queue a worker job, and the matching Done call
 * unlocks it and reports. With a null model_, the click handlers do nothing and the list holds
 * only the placeholder.
 */
#include "ui/logic/UsbPagePresenter.h"

#include "base/Format.h"
#include "base/Text.h"
#include "core/Constants.h"
#include "ui/logic/MainPresenter.h"
#include "ui/logic/UsbPageTexts.h"

namespace {

constexpr std::uint64_t kMinimumSystemSpace = 1073741824; // 1 GiB for the temporary folder

} // namespace

std::vector<std::string> TUsbPagePresenter::UsbModeTexts()
{
    return {std::string(Text(umHdd)), std::string(Text(umZip))};
}

// fileSystem_ stores an index into this list and QueueMake receives it cast to a byte, so the
// order here is what the worker gets.
std::vector<std::string> TUsbPagePresenter::FileSystemTexts()
{
    return {std::string(Text(fstFAT32)), std::string(Text(fstExFat)), std::string(Text(fstNTFS))};
}

// TestChosen casts the chosen menu index straight to the boot mode and accepts 0 to bmUEFI32, so
// this order has to follow those values.
std::vector<std::string> TUsbPagePresenter::TestMenuTexts()
{
    return {std::string(Text(bmBIOS)), std::string(Text(bmUEFI64)), std::string(Text(bmUEFI32))};
}

void TUsbPagePresenter::DisksRefreshed()
{
    items_.clear();
    if (model_) {
        for (const TUsbDisk& disk : model_->Disks()) {
            // A card reader without a card reports size 0: nothing to make there.
            if (disk.DiskType != 2 || disk.Size == 0)
                continue;
            items_.push_back({UsbItemText(static_cast<int>(disk.Number), disk.Letters, disk.Name,
                                          static_cast<std::int64_t>(disk.Size)),
                              disk});
        }
    }
    // The first disk is preselected; DeviceSelected adds the placeholder when nothing was listed.
    selected_ = items_.empty() ? -1 : 0;
    DeviceSelected(selected_);
}

void TUsbPagePresenter::DeviceSelected(int index)
{
    // An out-of-range index, including -1, clears the selection before the placeholder rules run.
    selected_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
    if (items_.empty()) {
        items_.push_back({kUsbPlaceholder, std::nullopt});
        selected_ = 0;
    } else if (items_.size() > 1 && !items_.front().Disk) {
        items_.erase(items_.begin());
        selected_ = selected_ > 0 ? selected_ - 1 : 0;
    }
    Show();
}

void TUsbPagePresenter::Show()
{
    texts_.clear();
    for (const TItem& item : items_)
        texts_.push_back(item.Text);
    view_.ShowDevices(texts_, selected_);
}

void TUsbPagePresenter::FileSystemSelected(int index)
{
    const std::vector<std::string> texts = FileSystemTexts();
    // An index outside the list puts the combo box back on the last accepted file system.
    if (index < 0 || index >= static_cast<int>(texts.size())) {
        view_.SetFileSystemIndex(fileSystem_);
        return;
    }
    std::string message;
    // Choosing exFAT lets the model refuse with its own message; the combo box then returns to the
    // previous choice and fileSystem_ stays unchanged.
    if (SameText(Trim(texts[index]), Text(fstExFat)) && model_ && !model_->ExFatSupported(message)) {
        view_.Ask(message, view_.Caption(), TPageButtons::Ok, TPageIcon::Error, false);
        view_.SetFileSystemIndex(fileSystem_);
        return;
    }
    fileSystem_ = index;
}

std::string TUsbPagePresenter::SelectedText() const
{
    // A selected_ of 0 or more always points into items_, because DeviceSelected keeps it in
    // range.
    return selected_ >= 0 ? items_[selected_].Text : std::string();
}

void TUsbPagePresenter::Inform(const std::string& text)
{
    view_.Ask(text, view_.Caption(), TPageButtons::Ok, TPageIcon::Information, false);
}

std::optional<TUsbDisk> TUsbPagePresenter::SelectedDisk()
{
    // With the placeholder selected, its own text is shown as the message and no disk is returned.
    if (selected_ >= 0 && items_[selected_].Disk)
        return items_[selected_].Disk;
    Inform(SelectedText());
    return std::nullopt;
}

// The checks run in order: at least 1 GiB free on the Windows drive, the disk not in use, and none
// of its letters equal to the program's own drive. An empty ProgramDrive skips the last check.
bool TUsbPagePresenter::PreChecksPass(const TUsbDisk& disk)
{
    if (!model_->WindowsDriveHasSpace(kMinimumSystemSpace)) {
        Inform(kLowSystemSpaceText);
        return false;
    }
    if (model_->InUse(disk.Number)) {
        Inform(kDiskInUseText);
        return false;
    }
    const std::string own = model_->ProgramDrive();
    for (const std::string& letter : model_->DiskLetters(disk.Number)) {
        if (!own.empty() && SameText(letter, own)) {
            Inform(kOwnStickText);
            return false;
        }
    }
    return true;
}

void TUsbPagePresenter::MakeClicked()
{
    if (!model_)
        return;
    const auto disk = SelectedDisk();
    if (!disk || !PreChecksPass(*disk))
        return;
    const std::string item = SelectedText();
    bool efi = true;
    TPageAnswer answer = TPageAnswer::Ok;
    // Results 0 and 2 ask OK/Cancel, 2 making the stick without EFI; 1 asks Yes/No/Cancel, where
    // Yes picks EFI; 3 refuses; any other value goes ahead with EFI and no question.
    switch (model_->CheckCapacity(disk->Number)) {
    case 0:
        answer = view_.Ask(Format(kMakeQuestionFormat, item.c_str(), kLineBreak, kLineBreak), kMakeCaption,
                           TPageButtons::OkCancel, TPageIcon::Question, true);
        break;
    case 1:
        answer = view_.Ask(Format(kMakeEfiQuestionFormat, item.c_str(), kLineBreak, kLineBreak), kMakeCaption,
                           TPageButtons::YesNoCancel, TPageIcon::Question, true);
        efi = answer == TPageAnswer::Yes;
        break;
    case 2:
        answer = view_.Ask(Format(kMakeNoEfiQuestionFormat, item.c_str(), kLineBreak, kLineBreak, kLineBreak),
                           kMakeCaption, TPageButtons::OkCancel, TPageIcon::Question, true);
        efi = false;
        break;
    case 3:
        Inform(kStickTooSmallText);
        return;
    default:
        break;
    }
    // Only Cancel stops here; a No to the EFI question still makes the stick, without EFI.
    if (answer == TPageAnswer::Cancel)
        return;
    // The page stays locked until MakeDone.
    view_.SetPageEnabled(false);
    TMakeSettings settings;
    settings.UsbMode = static_cast<std::uint8_t>(usbMode_);
    settings.Scheme = model_->DefaultScheme();
    settings.Efi = efi;
    settings.RetryCount = 0;
    settings.VerifyFailed = false;
    settings.UserRetry = false;
    model_->QueueMake(disk->Number, settings, AsciiLowerCase(model_->NewJobCode()),
                      static_cast<std::uint8_t>(fileSystem_));
}

void TUsbPagePresenter::UpgradeClicked()
{
    if (!model_)
        return;
    const auto disk = SelectedDisk();
    if (!disk || !PreChecksPass(*disk))
        return;
    view_.SetPageEnabled(false);
    model_->QueueUpgrade(disk->Number, SelectedText());
}

void TUsbPagePresenter::ResetClicked()
{
    if (!model_)
        return;
    const auto disk = SelectedDisk();
    if (!disk || !PreChecksPass(*disk))
        return;
    const std::string question = Format(kResetQuestionFormat, SelectedText().c_str(), kLineBreak, kLineBreak);
    if (view_.Ask(question, kResetCaption, TPageButtons::OkCancel, TPageIcon::Question, true) !=
        TPageAnswer::Ok)
        return;
    view_.SetPageEnabled(false);
    model_->QueueRestoreSpace(disk->Number);
}

// Returns whether the test menu may pop up; the pre-checks wait until a boot mode is chosen.
bool TUsbPagePresenter::TestClicked()
{
    return model_ && SelectedDisk().has_value();
}

void TUsbPagePresenter::TestChosen(int item)
{
    if (!model_ || item < 0 || item > bmUEFI32)
        return;
    const auto disk = SelectedDisk();
    if (!disk || !PreChecksPass(*disk))
        return;
    view_.SetPageEnabled(false);
    model_->QueueTestBoot(disk->Number, static_cast<std::uint8_t>(item));
}

void TUsbPagePresenter::CustomClicked()
{
    if (!model_)
        return;
    // The button and cursor are restored only by CustomiseDone.
    view_.SetCustomEnabled(false);
    view_.SetStartingCursor(true);
    model_->QueueCustomise();
}

void TUsbPagePresenter::ProgressReported(int context, int kind, std::int64_t position, std::int64_t total,
                                         const std::string& text)
{
    // Only reports for context 0 with kinds 2 to 4 reach the status label.
    if (context != 0 || kind < 2 || kind > 4)
        return;
    view_.SetStatusText(ProgressLabelText(position, total, text));
    view_.SetBusyVisible(true);
}

void TUsbPagePresenter::StickJobDone(const std::string& lastError, const char* success)
{
    view_.SetBusyVisible(false);
    // An empty error means success, so the job's success text is shown instead.
    Inform(lastError.empty() ? std::string(success) : lastError);
    view_.SetPageEnabled(true);
}

void TUsbPagePresenter::MakeDone(const std::string& lastError)
{
    StickJobDone(lastError, kMakeSuccessText);
}

void TUsbPagePresenter::UpgradeWriteDone(const std::string& lastError)
{
    StickJobDone(lastError, kUpgradeSuccessText);
}

void TUsbPagePresenter::RestoreSpaceDone(const std::string& lastError)
{
    StickJobDone(lastError, kRestoreSpaceSuccessText);
}

void TUsbPagePresenter::UpgradeDone(bool continued, const std::string& lastError)
{
    // A write task goes on with the page locked; its own completion unlocks it.
    if (continued)
        return;
    // A task that could not run (offline, files missing) says why; else the
    // button would seem to do nothing.
    if (!lastError.empty())
        Inform(lastError);
    view_.SetPageEnabled(true);
}

void TUsbPagePresenter::TestBootDone(const std::string& lastError)
{
    if (!lastError.empty())
        Inform(lastError);
    view_.SetPageEnabled(true);
}

void TUsbPagePresenter::CustomiseDone(const std::string& lastError)
{
    // The cursor, button and main window are restored before any error message, so the message
    // appears over the main window.
    view_.SetStartingCursor(false);
    view_.SetCustomEnabled(true);
    view_.BringMainWindowBack();
    if (!lastError.empty())
        Inform(lastError);
}
