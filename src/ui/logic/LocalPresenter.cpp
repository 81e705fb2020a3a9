/*
 * Decisions for the local page, placed between an ILocalPageView that only draws and asks and an
 * ILocalPageModel that lists volumes and queues worker tasks. DisksRefreshed filters the model's
 * volumes into items_ and the display strings into texts_, and selected_ indexes both.
 * InstallClicked and UninstallClicked check the inputs, confirm, then set busy_ and queue a
 * request. While busy_ is set, the other calls leave the control states alone until InstallDone or
 * RemoveDone runs TaskDone. Without a model the lists are empty and the buttons do nothing.
 */
#include "ui/logic/LocalPresenter.h"

#include "base/Format.h"
#include "base/Text.h"
#include "core/Constants.h"
#include "engine/TaskKind.h"
#include "ui/logic/LocalPageTexts.h"
#include "ui/logic/MainPresenter.h"

#include <cstring>

namespace {

constexpr std::uint64_t kMinimumSystemSpace = 1073741824; // 1 GiB for the temporary folder
constexpr int kMaximumWaitTime = 30;

} // namespace

// Trims the text, then takes digits only and stops as soon as the running value passes 30. "0005"
// gives 5, "30" is accepted, "31" fails at its second digit, and "", " " and "+5" fail.
bool ParseWaitTime(const std::string& text, int& seconds)
{
    const std::string digits = Trim(text);
    if (digits.empty())
        return false;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // Stops before a long row of digits can overflow.
        if (value > kMaximumWaitTime)
            return false;
    }
    seconds = value;
    return true;
}

bool PasswordAllowed(const std::string& password)
{
    for (const char c : password) {
        const auto code = static_cast<unsigned char>(c);
        // Bytes of 128 and above fail too, so any non-ASCII UTF-8 character is refused. An empty
        // password passes because the loop never runs.
        if (code < 32 || code > 126 || std::strchr("\\/:*?\"<>|", c))
            return false;
    }
    return true;
}

bool MenuTitleAllowed(const std::string& title)
{
    for (const char c : title) {
        const auto code = static_cast<unsigned char>(c);
        // Unlike passwords, bytes of 128 and above pass, so non-ASCII titles are allowed. Only
        // control characters, DEL and the double quote are refused.
        if (code < 32 || code == 127 || c == '"')
            return false;
    }
    return true;
}

std::vector<std::string> TLocalPresenter::HotkeyTexts()
{
    return {"F7", "F8", "F9", "F10", "F11", "F12"};
}

std::vector<std::string> TLocalPresenter::WaitTimeTexts()
{
    return {"3", "5", "10", "30"};
}

void TLocalPresenter::SetModel(ILocalPageModel* model)
{
    // Setting a model refreshes the page through Shown; clearing it leaves the view as it is.
    model_ = model;
    if (model_)
        Shown();
}

int TLocalPresenter::IndexOf(bool system) const
{
    // Returns the first volume flagged as wanted, or -1 when none is.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (system ? items_[i].System : items_[i].Windows)
            return static_cast<int>(i);
    }
    return -1;
}

void TLocalPresenter::DisksRefreshed()
{
    items_.clear();
    texts_.clear();
    // Without a model this is false, so the list is not locked.
    const bool version1 = model_ && model_->WinPEVer() == pvWin2003;
    if (model_) {
        for (TLocalVolume& volume : model_->Volumes()) {
            // Sticks, card readers without a card and volumes without a letter cannot hold the PE.
            if (volume.DiskType != 1 || volume.DiskSize == 0 || volume.Letter.empty())
                continue;
            texts_.push_back(PartitionItemText(volume.Letter, volume.VolumeLabel, volume.FileSystem,
                                               static_cast<std::int64_t>(volume.Free)));
            // texts_ and items_ grow together, so one index serves both the combo and the volume.
            items_.push_back(std::move(volume));
        }
    }
    // Version 1 keeps to the system partition the user cannot leave while the list is locked.
    selected_ = version1 && IndexOf(true) >= 0 ? IndexOf(true) : IndexOf(false);
    view_.ShowPartitions(texts_, selected_);
    // While a task runs the page stays disabled, and TaskDone applies this rule again afterwards.
    if (!busy_)
        view_.SetPartitionListEnabled(!version1);
}

void TLocalPresenter::PartitionSelected(int index)
{
    // Any out-of-range index, including -1 from an empty combo, means no selection.
    selected_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
}

void TLocalPresenter::SelectSystemPartition()
{
    const int system = IndexOf(true);
    if (system < 0)
        return;
    selected_ = system;
    // The combo is moved to match; if no system partition is listed, nothing changes.
    view_.SetPartitionIndex(selected_);
}

void TLocalPresenter::SetPartitionListEnabled(bool enabled)
{
    if (!busy_)
        view_.SetPartitionListEnabled(enabled);
}

void TLocalPresenter::ApplyUefi()
{
    const bool uefi = model_ && model_->IsUefi();
    view_.SetUefiLook(uefi);
    // Only a hot-key choice is undone; a menu choice needs no change.
    if (uefi && hotkey_) {
        hotkey_ = false;
        view_.SetBootMethod(false);
        view_.SetHotkeyListEnabled(false);
    }
}

void TLocalPresenter::Shown()
{
    ApplyUefi();
    // While a task runs the whole page is disabled, so the individual states wait for TaskDone.
    if (busy_)
        return;
    view_.SetUninstallEnabled(model_ && model_->Installed());
    view_.SetPartitionListEnabled(!model_ || model_->WinPEVer() != pvWin2003);
}

void TLocalPresenter::Inform(const std::string& text)
{
    view_.Ask(text, view_.Caption(), TPageButtons::Ok, TPageIcon::Information, false);
}

void TLocalPresenter::Refuse(const char* text, TLocalInput input)
{
    Inform(text);
    view_.Focus(input);
}

void TLocalPresenter::MenuMethodClicked()
{
    hotkey_ = false;
    view_.SetHotkeyListEnabled(false);
}

void TLocalPresenter::HotkeyMethodClicked()
{
    if (model_ && model_->IsUefi()) {
        // The loader in the boot record starts only from a BIOS.
        hotkey_ = false;
        view_.SetBootMethod(false);
        view_.SetHotkeyListEnabled(false);
        Inform(kUefiHotkeyText);
        return;
    }
    hotkey_ = true;
    view_.SetHotkeyListEnabled(true);
}

void TLocalPresenter::PasswordFocused()
{
    if (passwordLocked_ || !model_ || !model_->IsUefi())
        return;
    // Locked before the box shows: the focus may come back to the password box when it closes.
    passwordLocked_ = true;
    view_.SetPasswordEnabled(false);
    Inform(kUefiPasswordText);
}

void TLocalPresenter::MenuNameLeft()
{
    // A blank or whitespace-only title is replaced by the hint when the box loses focus, so the
    // hint becomes the title.
    if (Trim(view_.MenuNameText()).empty())
        view_.SetMenuNameText(view_.MenuNameHint());
}

void TLocalPresenter::InstallClicked()
{
    // With no selection the click is ignored without a message.
    if (!model_ || busy_ || selected_ < 0)
        return;
    // The space check comes before the input checks, so low space is reported even when an input
    // is also wrong.
    if (!model_->WindowsDriveHasSpace(kMinimumSystemSpace)) {
        Inform(kLocalLowSystemSpaceText);
        return;
    }
    int waitTime = 0;
    // The checks run in this order, and the first failure shows its text and focuses its box. The
    // return hands back Refuse's void result.
    if (!ParseWaitTime(view_.WaitTimeText(), waitTime))
        return Refuse(kWaitTimeRefusedText, TLocalInput::WaitTime);
    // The password and title are trimmed before they are checked, and they are sent trimmed.
    const std::string password = Trim(view_.PasswordText());
    if (!PasswordAllowed(password))
        return Refuse(kPasswordRefusedText, TLocalInput::Password);
    const std::string title = Trim(view_.MenuNameText());
    if (title.empty())
        return Refuse(kMenuNameEmptyText, TLocalInput::MenuName);
    if (!MenuTitleAllowed(title))
        return Refuse(kMenuNameRefusedText, TLocalInput::MenuName);

    // selected_ is set only to -1 or to a valid index into items_, and -1 returned above.
    const TLocalVolume& volume = items_[selected_];
    // Cancel is the default button here, and anything but Ok abandons the install.
    if (view_.Ask(Format(kInstallQuestionFormat, kLocalLineBreak),
                  Format(kInstallCaptionFormat, volume.Letter.c_str()), TPageButtons::OkCancel,
                  TPageIcon::Question, true) != TPageAnswer::Ok)
        return;
    TLocalInstallRequest request;
    request.Partition = volume.Partition;
    // 1 selects the hot-key start and 0 the menu start.
    request.BootMethod = hotkey_ ? 1 : 0;
    request.MenuTitle = title;
    request.MenuPassword = password;
    request.HotKey = view_.HotkeyText();
    // ParseWaitTime has capped the value at 30, so it fits in a byte.
    request.WaitTime = static_cast<std::uint8_t>(waitTime);
    request.Origin = 0;
    // A pending PE task needs the next start to go into PE.
    request.MakeDefault = model_->TaskPending();
    // The flag is set and the page disabled before queueing, so a second click cannot queue the
    // task again.
    busy_ = true;
    view_.SetPageEnabled(false);
    model_->QueueInstall(request);
}

void TLocalPresenter::UninstallClicked()
{
    if (!model_ || busy_)
        return;
    if (!model_->Installed()) {
        Inform(Format(kNotInstalledFormat, view_.MenuNameHint().c_str()));
        return;
    }
    if (view_.Ask(Format(kUninstallQuestionFormat, kLocalLineBreak), kUninstallCaption,
                  TPageButtons::OkCancel, TPageIcon::Question, true) != TPageAnswer::Ok)
        return;
    TLocalRemoveRequest request;
    request.Origin = 0;
    // A pending PE task still needs the entry: only the flag goes.
    request.FullRemoval = !model_->TaskPending();
    busy_ = true;
    view_.SetPageEnabled(false);
    model_->QueueRemove(request);
}

void TLocalPresenter::CustomClicked()
{
    if (!model_)
        return;
    customising_ = true;
    view_.SetCustomEnabled(false);
    view_.SetStartingCursor(true);
    model_->QueueCustomise();
}

void TLocalPresenter::ProgressReported(int context, int kind, std::int64_t position, std::int64_t total,
                                       const std::string& text)
{
    // Only this page's context 0 with an install or remove task is shown; other reports are
    // ignored.
    if (context != 0 || (kind != tkInstallLocal && kind != tkRemoveLocal))
        return;
    view_.SetStatusText(ProgressLabelText(position, total, text));
    view_.SetBusyVisible(true);
}

void TLocalPresenter::TaskDone(const std::string& lastError, const char* success, bool installed)
{
    busy_ = false;
    view_.SetBusyVisible(false);
    // Only a successful install sets the model's installed flag.
    if (lastError.empty() && installed && model_)
        model_->SetInstalled(true);
    Inform(lastError.empty() ? std::string(success) : lastError);
    view_.SetPageEnabled(true);
    // Enabling the page enabled every control; these follow their own rules.
    view_.SetUninstallEnabled(installed);
    view_.SetHotkeyListEnabled(hotkey_);
    view_.SetPartitionListEnabled(!model_ || model_->WinPEVer() != pvWin2003);
    // Once the UEFI refusal has locked the password box, it stays disabled.
    view_.SetPasswordEnabled(!passwordLocked_);
}

void TLocalPresenter::InstallDone(const std::string& lastError)
{
    TaskDone(lastError, kInstallSuccessText, true);
}

void TLocalPresenter::RemoveDone(const std::string& lastError)
{
    TaskDone(lastError, kRemoveSuccessText, false);
}

bool TLocalPresenter::CustomiseDone(const std::string& lastError)
{
    if (!customising_)
        return false;
    // The flag is cleared first, so a second end report returns false.
    customising_ = false;
    view_.SetStartingCursor(false);
    view_.SetCustomEnabled(true);
    view_.BringMainWindowBack();
    // The main window comes back before the error shows, so the message box appears over it.
    if (!lastError.empty())
        Inform(lastError);
    return true;
}
