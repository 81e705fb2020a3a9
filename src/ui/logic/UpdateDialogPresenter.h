#pragma once

#include "base/SizeText.h"
#include "net/DownloadTypes.h"
#include "ui/logic/PageBoxes.h"

#include <string>

// What the update dialog shows.
class IUpdateDialogView {
public:
    virtual ~IUpdateDialogView() = default;
    virtual void SetTitle(const std::string& text) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void SetFileName(const std::string& text) = 0;
    virtual void SetPosition(int percent) = 0;
    virtual void SetRetryButton(bool visible, bool enabled, const std::string& text) = 0;
    virtual void SetTimerRunning(bool running) = 0;
    virtual TPageAnswer Ask(const std::string& text, TPageButtons buttons, TPageIcon icon,
                            bool defaultSecond) = 0;
    // Ends the dialog; ok: it ended by its own button.
    virtual void Close(bool ok) = 0;
};

// What the dialog asks of the downloads.
class IUpdateDialogModel {
public:
    virtual ~IUpdateDialogModel() = default;
    virtual void Retry() = 0;
    virtual void StopAll() = 0;
    // The internet was reachable at the last look.
    virtual bool Online() = 0;
};

// The download dialog of the updater: the current file, the failure with its
// retry or close countdown, and the question before a cancel.
class TUpdateDialogPresenter {
public:
    TUpdateDialogPresenter(IUpdateDialogView& view, IUpdateDialogModel& model, TNumberFormat format = {})
        : view_(view), model_(model), format_(std::move(format))
    {
    }

    void Progress(const TDownloadSnapshot& download);
    // A failed download is to be announced: the retry state and its countdown.
    void FailureShown(const TDownloadSnapshot& download);
    // The one-second timer.
    void Tick();
    void RetryClicked();
    // A close other than by the dialog's button: true when it may close (the
    // downloads are then stopped).
    bool CloseRequested();

    int Retries() const { return retries_; }

private:
    std::string Counter(const TDownloadSnapshot& download) const;

    IUpdateDialogView& view_;
    IUpdateDialogModel& model_;
    TNumberFormat format_;
    int retries_ = 0;
    bool retryAllowed_ = false;
    int ticks_ = -1; // -1: no countdown
    bool closed_ = false;
};
