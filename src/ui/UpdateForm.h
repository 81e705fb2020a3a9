/*
 * Declares the download dialog, a skinned form that privately implements the presenter's view
 * interface. The presenter is built from the form itself and the caller's model, and the public
 * Presenter accessor lets the owner feed it progress and failures. The view methods are private,
 * so only the presenter calls them.
 */
#pragma once

#include "ui/controls/BaseSkin.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/ImageProgressbar.h"
#include "ui/controls/SkinLabel.h"
#include "ui/logic/UpdateDialogPresenter.h"

// The updater's download dialog: the presenter decides, the form draws.
class TUpdateForm : public TBaseSkin, private IUpdateDialogView {
public:
    explicit TUpdateForm(IUpdateDialogModel& model) : presenter_(*this, model) {}
    ~TUpdateForm() override;

    // Created hidden, 480 x 240, centred on its owner.
    bool Create(HWND owner);
    TUpdateDialogPresenter& Presenter() { return presenter_; }

    TSkinLabel lblProgress, lblFileName;
    TImageProgressbar ProgressBar1;
    TImageButton btnRetry;

    static constexpr const wchar_t* kWindowClass = L"TUpdateForm";

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SetTitle(const std::string& text) override;
    void SetProgressText(const std::string& text) override;
    void SetFileName(const std::string& text) override;
    void SetPosition(int percent) override;
    void SetRetryButton(bool visible, bool enabled, const std::string& text) override;
    void SetTimerRunning(bool running) override;
    TPageAnswer Ask(const std::string& text, TPageButtons buttons, TPageIcon icon,
                    bool defaultSecond) override;
    void Close(bool ok) override;

    TUpdateDialogPresenter presenter_;
    // Whether the countdown timer is set; SetTimerRunning keeps it, and the destructor reads it.
    bool timer_ = false;
};
