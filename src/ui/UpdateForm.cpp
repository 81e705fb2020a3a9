/*
 * The download dialog's view: Create builds two labels, a picture progress bar and a hidden retry
 * button, and the presenter then drives them through the view methods, which only draw. The
 * presenter switches a one-second window timer on and off and receives its ticks. Retry clicks go
 * back to the presenter, and a close from the title bar waits for the presenter's consent. Close
 * only sets ModalResult for the modal loop that shows the form.
 */
#include "ui/UpdateForm.h"

#include "platform/win32/WinText.h"
#include "res/ResourceIds.h"
#include "ui/PageControls.h"
#include "ui/logic/UpdateDialogTexts.h"

#include <algorithm>

namespace {

constexpr int kWidth = 480, kHeight = 240;
constexpr int kLeft = 30;
constexpr int kInner = kWidth - 2 * kLeft;
constexpr UINT_PTR kCountdownTimer = 1;
constexpr UINT kSecond = 1000;
constexpr int kButtonWidth = 100, kButtonHeight = 32;

} // namespace

TUpdateForm::~TUpdateForm()
{
    // The timer is killed only while it runs and the window still exists, since KillTimer needs
    // the owning window.
    if (handle_ && timer_)
        KillTimer(handle_, kCountdownTimer);
}

bool TUpdateForm::Create(HWND owner)
{
    if (!TBaseSkin::Create(kWindowClass, kDownloadComponentsTitle, owner, kWidth, kHeight))
        return false;
    btnMenu.SetVisible(false);
    btnMin.SetVisible(false);
    PlaceButtons();

    CentreOnOwner(owner);

    // Rows below the title bar: the labels at top and top + 28, the bar at top + 62, the button at
    // top + 98.
    const int top = TitleHeight() + 30;
    lblProgress.SetColour(FontColor);
    lblFileName.SetColour(FontColor);
    if (!lblProgress.Create(handle_, "", kLeft, top, kInner, 22) ||
        !lblFileName.Create(handle_, "", kLeft, top + 28, kInner, 22))
        return false;
    ProgressBar1.PicMain = LoadPicture(IDP_PROGRESS_BACK);
    ProgressBar1.PicBarLeft = LoadPicture(IDP_PROGRESS_LEFT);
    ProgressBar1.PicBarCenter = LoadPicture(IDP_PROGRESS_CENTER);
    ProgressBar1.PicBarRight = LoadPicture(IDP_PROGRESS_RIGHT);
    if (!ProgressBar1.Create(handle_, kLeft, top + 62, kInner, 16))
        return false;
    SetButtonPictures(btnRetry);
    btnRetry.Caption = kRetryText;
    // Centred: (480 - 100) / 2 = 190.
    if (!btnRetry.Create(handle_, (kWidth - kButtonWidth) / 2, top + 98, kButtonWidth, kButtonHeight))
        return false;
    btnRetry.SetVisible(false);
    btnRetry.OnClick = [this] { presenter_.RetryClicked(); };
    return true;
}

void TUpdateForm::SetTitle(const std::string& text)
{
    if (text != Caption())
        SetCaption(text);
}

void TUpdateForm::SetProgressText(const std::string& text)
{
    lblProgress.SetText(text);
}

void TUpdateForm::SetFileName(const std::string& text)
{
    lblFileName.SetText(text);
}

void TUpdateForm::SetPosition(int percent)
{
    // Out-of-range values are pinned, so 130 becomes 100 and -5 becomes 0.
    ProgressBar1.SetPosition(std::clamp(percent, 0, 100));
}

void TUpdateForm::SetRetryButton(bool visible, bool enabled, const std::string& text)
{
    btnRetry.Caption = text;
    // The window text names the button for accessibility tools and tests.
    SetWindowTextW(btnRetry.Handle(), Widen(text).c_str());
    EnableWindow(btnRetry.Handle(), enabled);
    btnRetry.SetVisible(visible);
    // Repaints the button at once so the new caption and state show; FALSE leaves the background
    // unerased.
    InvalidateRect(btnRetry.Handle(), nullptr, FALSE);
}

void TUpdateForm::SetTimerRunning(bool running)
{
    // timer_ mirrors the timer, so repeated calls change nothing and KillTimer never runs without
    // a matching SetTimer.
    if (running == timer_)
        return;
    timer_ = running;
    if (running)
        SetTimer(handle_, kCountdownTimer, kSecond, nullptr);
    else
        KillTimer(handle_, kCountdownTimer);
}

TPageAnswer TUpdateForm::Ask(const std::string& text, TPageButtons buttons, TPageIcon icon,
                             bool defaultSecond)
{
    // The form's own caption titles the question, and defaultSecond makes the last button the
    // default.
    return AskOnPage(handle_, text, Caption(), buttons, icon, defaultSecond);
}

void TUpdateForm::Close(bool ok)
{
    ModalResult = ok ? IDOK : IDCANCEL;
}

LRESULT TUpdateForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the countdown's timer is taken here; any other timer goes on to the base.
    if (message == WM_TIMER && wParam == kCountdownTimer) {
        presenter_.Tick();
        return 0;
    }
    // The title bar's close and Alt+F4: only after the question.
    if (message == WM_CLOSE && !presenter_.CloseRequested())
        return 0;
    return TBaseSkin::HandleMessage(message, wParam, lParam);
}
