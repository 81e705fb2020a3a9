/*
 * Drives the download dialog as a small state machine. ticks_ is -1 while no countdown runs.
 * FailureShown sets it to 0 and starts the timer; Tick counts up, and after six ticks RetryClicked
 * retries or closes. At most two retries are offered, and only while online. Once closed_ is set,
 * every entry point does nothing.
 */
#include "ui/logic/UpdateDialogPresenter.h"

#include "base/Format.h"
#include "core/Constants.h"
#include "ui/logic/UpdateDialogTexts.h"

namespace {

constexpr int kMaximumRetries = 2;
constexpr int kCountdownTicks = 6;

} // namespace

std::string TUpdateDialogPresenter::Counter(const TDownloadSnapshot& download) const
{
    return Format(kDownloadingFormat, download.Number, download.BatchSize);
}

void TUpdateDialogPresenter::Progress(const TDownloadSnapshot& download)
{
    if (closed_)
        return;
    // The title follows the snapshot even during a countdown; only the text lines keep the
    // failure.
    view_.SetTitle(download.Purpose == 1 ? kUpdateProgramTitle : kDownloadComponentsTitle);
    // A failure on show keeps its text until the retry starts something.
    if (ticks_ >= 0)
        return;
    std::string text = Counter(download);
    // The speed is left out when it is zero or negative.
    if (download.Speed > 0)
        text += "  " + FormatSize(download.Speed, format_) + "/s";
    view_.SetProgressText(text);
    view_.SetFileName(download.Module ? download.Module->Name : std::string());
    view_.SetPosition(download.Percent);
}

void TUpdateDialogPresenter::FailureShown(const TDownloadSnapshot& download)
{
    if (closed_)
        return;
    // With retries_ already at 2, or offline, the button becomes a close button and the generic
    // network reason is shown.
    retryAllowed_ = retries_ < kMaximumRetries && model_.Online();
    const char* reason = kNetworkFailedSuffix;
    if (retryAllowed_ && download.ErrorCode == deFileCheck)
        reason = kHashFailedSuffix;
    else if (retryAllowed_ && download.ErrorCode == deInvalidAddress)
        reason = kBadAddressSuffix;
    view_.SetProgressText(Counter(download) + reason);
    view_.SetFileName(download.Module ? download.Module->Name : std::string());
    view_.SetRetryButton(true, true, retryAllowed_ ? kRetryText : kCloseText);
    ticks_ = 0;
    view_.SetTimerRunning(true);
}

void TUpdateDialogPresenter::Tick()
{
    if (ticks_ < 0 || closed_)
        return;
    ++ticks_;
    // Tick 1 shows 5 seconds left, and tick 6 shows 0 and acts as a click.
    const int left = kCountdownTicks - ticks_;
    view_.SetRetryButton(true, true, Format(retryAllowed_ ? kRetryFormat : kCloseFormat, left));
    if (left == 0)
        RetryClicked();
}

void TUpdateDialogPresenter::RetryClicked()
{
    if (closed_)
        return;
    // The countdown ends first, so Progress may update the text lines again once the retry runs.
    ticks_ = -1;
    view_.SetTimerRunning(false);
    if (retryAllowed_) {
        retryAllowed_ = false;
        ++retries_;
        // The button stays visible but disabled, and retryAllowed_ is cleared, so one failure buys
        // exactly one retry.
        view_.SetRetryButton(true, false, kRetryText);
        model_.Retry();
        return;
    }
    // Closing with failed downloads left would keep the waiting job waiting.
    closed_ = true;
    model_.StopAll();
    view_.Close(true);
}

bool TUpdateDialogPresenter::CloseRequested()
{
    if (closed_)
        return true;
    // defaultSecond makes Cancel the default answer, so only an explicit OK stops the downloads.
    if (view_.Ask(kCancelUpdateQuestion, TPageButtons::OkCancel, TPageIcon::Question, true) !=
        TPageAnswer::Ok)
        return false;
    closed_ = true;
    ticks_ = -1;
    view_.SetTimerRunning(false);
    model_.StopAll();
    return true;
}
