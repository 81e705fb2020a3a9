/*
 * Decisions for the main window's frame: switching between the USB and local pages, the popup
 * menu's state, the PE version choice, the status line and closing. Free functions beneath build
 * the texts for list items, progress, versions and update questions. Most actions first ask the
 * model whether a task runs and, if so, answer with kBusyText. The status line keeps statusText_
 * and a saved copy: ShowNewVersionStatus saves once, RestoreStatus puts the copy back, and
 * StatusChanged drops any saved copy.
 */
#include "ui/logic/MainPresenter.h"

#include "base/Format.h"
#include "base/SizeText.h"
#include "base/Text.h"
#include "core/Constants.h"
#include "engine/EngineTexts.h"
#include "ui/logic/MainTexts.h"

namespace {

std::string VersionName(std::uint8_t version)
{
    return std::string(Text(static_cast<TPEVersion>(version)));
}

} // namespace

// Returns true, after telling the user, when a task runs; callers stop on true.
bool TMainPresenter::CheckBusy()
{
    if (!model_.IsBusy())
        return false;
    view_.ShowInfo(kBusyText);
    return true;
}

void TMainPresenter::SelectPage(TMainPage page)
{
    // Active engine jobs block the switch as well, not only a running task.
    if (model_.IsBusy() || model_.EngineHasActiveJobs()) {
        // The click already toggled the button; put it back to what the shown page says.
        view_.SetPageButtonDown(page, page == current_);
        // Clicking the shown page's button during a task only keeps it down, with no message.
        if (page != current_)
            view_.ShowInfo(kBusyText);
        return;
    }
    // Both buttons are set, so only the chosen page's button stays down.
    view_.SetPageButtonDown(TMainPage::USB, page == TMainPage::USB);
    view_.SetPageButtonDown(TMainPage::Local, page == TMainPage::Local);
    if (page == current_)
        return;
    // current_ starts as None, so the first switch has no page to hide.
    if (current_ != TMainPage::None)
        view_.ShowPage(current_, false);
    view_.ShowPage(page, true);
    current_ = page;
}

TMainMenuState TMainPresenter::MenuOnPopup()
{
    TMainMenuState menu;
    menu.DownloadAllVisible = model_.CanDownload() && model_.HasManifest();
    menu.CancelTaskVisible = model_.PETaskPending() && !model_.IsBusy();
    menu.SeparatorVisible = menu.DownloadAllVisible || menu.CancelTaskVisible;
    menu.ShortcutsVisible = !model_.ShortcutsOK();

    const std::uint8_t recommended = model_.MaxPEVersion();
    const std::uint8_t chosen = model_.WinPEVer();
    // Version 2 stays in stored settings but is never offered.
    const bool oldFirst = recommended == pvWin2003;
    // Two items, with the recommended one first: when MaxPEVersion is pvWin2003 the order is 2003
    // then Win10x64, otherwise the reverse. If the recommendation is some other version, neither
    // item gets the suffix.
    for (const std::uint8_t version :
         {oldFirst ? pvWin2003 : pvWin10x64, oldFirst ? pvWin10x64 : pvWin2003}) {
        std::string text = VersionName(version);
        if (version == recommended)
            text += kRecommendedSuffix;
        menu.PEVersions.push_back({text, version, version == chosen});
    }
    return menu;
}

void TMainPresenter::DownloadAllClicked()
{
    if (CheckBusy())
        return;
    if (view_.AskYesNo(kDownloadAllQuestion, {}))
        model_.QueueDownloadComponents();
}

void TMainPresenter::CancelTaskClicked()
{
    if (CheckBusy())
        return;
    model_.QueueCancelTask(!model_.LocalModeInstalled());
}

void TMainPresenter::PEVersionClicked(std::uint8_t version)
{
    // Any other version, version 2 included, is ignored.
    if (version != pvWin2003 && version != pvWin10x64)
        return;
    if (CheckBusy())
        return;
    // The refusals never concern the recommended item, so the plain name is the item's text.
    const std::string name = VersionName(version);
    if (version == pvWin2003 && model_.IsUefi()) {
        view_.ShowInfo(Format(kPEUefiRefusalFormat, name.c_str()));
        return;
    }
    // A version above the machine's maximum needs a yes first.
    if (version > model_.MaxPEVersion() &&
        !view_.AskYesNo(Format(kPEAboveMaximumFormat, name.c_str(), kBlankLine, name.c_str()), {}))
        return;
    // Version 1 boots only from the system partition, so the user may not pick another.
    if (version == pvWin2003)
        view_.SelectSystemPartition();
    view_.SetPartitionListEnabled(version != pvWin2003);
    model_.SetWinPEVer(version);
    // With local mode already installed, the user is told to reinstall and led to the local page.
    if (model_.LocalModeInstalled()) {
        view_.ShowInfo(kPESetReinstallText);
        SelectPage(TMainPage::Local);
    }
}

void TMainPresenter::StatusChanged(int state)
{
    const TStatusLine line = StatusLineFor(state);
    statusText_ = line.Text;
    statusColour_ = line.Colour;
    // A new state discards any saved text, so RestoreStatus cannot bring back an older status.
    statusSaved_ = false;
    savedText_.clear();
    view_.SetStatus(statusText_, statusColour_);
    view_.SetUpdateLinkVisible(false);
}

void TMainPresenter::ShowNewVersionStatus()
{
    // A second prompt must not save "检测到新版本" over the real status.
    if (!statusSaved_) {
        savedText_ = statusText_;
        statusSaved_ = true;
        statusText_ = kNewVersionStatusText;
        view_.SetStatus(statusText_, statusColour_);
    }
    // The update link shows on every prompt, even when the text was already saved.
    view_.SetUpdateLinkVisible(true);
}

void TMainPresenter::UpdateOffered(const TUpdateOffer& offer)
{
    ShowNewVersionStatus();
    // A forced offer queues the update check without asking.
    if (offer.Forced || view_.AskYesNo(UpdateQuestionText(offer), kUpdateCaption))
        model_.QueueUpdateCheck();
}

bool TMainPresenter::DownloadAllDone(bool allPresent, const std::string& lastError, bool programUpdateStaged)
{
    if (allPresent)
        view_.ShowInfo(kAllComponentsPresentText);
    else if (!lastError.empty())
        view_.ShowInfo(lastError);
    else if (programUpdateStaged)
        view_.ShowInfo(kAllComponentsRestartText);
    else
        view_.ShowInfo(kAllComponentsDoneText);
    // True only in the case that showed kAllComponentsRestartText.
    return !allPresent && lastError.empty() && programUpdateStaged;
}

void TMainPresenter::RestoreStatus()
{
    view_.SetUpdateLinkVisible(false);
    // With nothing saved, only the link is hidden.
    if (!statusSaved_)
        return;
    statusText_ = savedText_;
    statusSaved_ = false;
    savedText_.clear();
    view_.SetStatus(statusText_, statusColour_);
}

bool TMainPresenter::CloseRequested(bool restartOnExit)
{
    // The restart must happen even while a task works: the user chose it.
    if (!restartOnExit && CheckBusy())
        return false;
    return true;
}

void TMainPresenter::DownloadNotice(int kind)
{
    // Kind 0 shows the notice with its check box. hide goes in and out of the dialog, and is
    // stored back even when unchanged. Other kinds suggest the core components only when no
    // manifest is stored.
    if (kind == 0) {
        bool hide = model_.HideDownloadInfo();
        view_.ShowNoticeWithCheck(kDownloadNoticeText, kDownloadNoticeButton, kDownloadNoticeCheck, hide);
        model_.SetHideDownloadInfo(hide);
        return;
    }
    if (model_.ManifestStored())
        return;
    if (view_.AskOkCancel(kCoreComponentsSuggestion))
        model_.SetDownloadAgreed();
}

void TMainPresenter::ProgressReported(int context)
{
    // The USB and local pages and the reinstall wizard lock the page switch
    // while they work; the backup page's reports leave it alone.
    if (context == 0 || context == 2)
        view_.SetPageButtonsEnabled(false);
}

void TMainPresenter::WebsiteClicked()
{
    // A rejected address opens nothing.
    const std::string address = WebAddressOnly(model_.WebsiteAddress());
    if (!address.empty())
        model_.OpenInBrowser(address);
}

std::string WebAddressOnly(const std::string& address)
{
    const std::string trimmed = Trim(address);
    for (const char* scheme : {"http://", "https://"}) {
        const size_t length = std::char_traits<char>::length(scheme);
        // Something must follow the scheme, and no blank may hide a second argument.
        if (trimmed.size() > length && SameText(trimmed.substr(0, length), scheme) &&
            trimmed.find_first_of(" \t\"") == std::string::npos)
            return trimmed;
    }
    return {};
}

std::string VersionLabelText(const std::string& fileVersion)
{
    const size_t first = fileVersion.find('.');
    const size_t second = first == std::string::npos ? first : fileVersion.find('.', first + 1);
    return "v" + fileVersion.substr(0, second);
}

std::string PartitionItemText(const std::string& letter, const std::string& volumeLabel,
                              const std::string& fileSystem, std::int64_t freeBytes)
{
    const std::string label = volumeLabel.empty() ? std::string(kNoVolumeLabelText) : volumeLabel;
    return Format(kPartitionItemFormat, letter.c_str(), label.c_str(), fileSystem.c_str(),
                  FormatSize(freeBytes).c_str());
}

std::string UsbItemText(int number, const std::vector<std::string>& letters, const std::string& name,
                        std::int64_t sizeBytes)
{
    std::string joined;
    // {"E:","F:"} gives " E:,F:", with a space before the first letter; no letters gives an empty
    // string.
    for (const std::string& letter : letters)
        joined += (joined.empty() ? " " : ",") + letter;
    return Format(kUsbItemFormat, number, joined.c_str(), name.c_str(), FormatSize(sizeBytes).c_str());
}

std::string UpdateQuestionText(const TUpdateOffer& offer)
{
    // The date part and the notes part are left out when empty, and the program notes appear only
    // for a new program.
    const std::string date = offer.Date.empty() ? std::string() : kUpdateDatePrefix + offer.Date;
    const std::string notes = offer.NewProgram && !offer.ProgramNotes.empty()
                                  ? kUpdateProgramNotesPrefix + offer.ProgramNotes
                                  : std::string();
    std::string text = Format(kUpdateHeadFormat, offer.Version.c_str(), date.c_str(), notes.c_str());
    if (!offer.ComponentNotes.empty())
        text += kBlankLine + offer.ComponentNotes;
    return text + kBlankLine + kUpdateQuestion;
}

std::string ProgressLabelText(std::int64_t position, std::int64_t total, const std::string& text)
{
    // A zero or negative total, or a finished task, shows the text alone without a percent.
    if (total <= 0 || position >= total)
        return text;
    // Nearest percent, halves up.
    const int percent = static_cast<int>((position * 200 + total) / (2 * total));
    return Format(kProgressFormat, percent, text.c_str());
}

TStatusLine StatusLineFor(int state)
{
    // The offline-files-only state shows in red, and every other state in white.
    return {std::string(Text(static_cast<TNetState>(state))),
            state == nsOfflineFilesOnly ? TStatusColour::Red : TStatusColour::White};
}
