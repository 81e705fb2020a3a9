/*
 * Runs the last step of a hand-off to PE. A non-empty install message is shown as an error and
 * nothing is written. Otherwise the user chooses between restarting now and later, and whether to
 * keep the boot entry. The task is then written, the optional callback hears the result, and a
 * failed write queues the entry's removal.
 */
#include "ui/logic/PEHandOff.h"

#include "base/Format.h"
#include "ui/logic/HandOffTexts.h"

THandOffOutcome TPEHandOff::Run(const std::string& caption, const std::string& installMessage,
                                const TPETask& task, const std::function<void(bool written)>& written)
{
    if (!installMessage.empty()) {
        view_.ShowError(caption, installMessage);
        return THandOffOutcome::NotStarted;
    }
    // The check box starts ticked, so keeping the entry is the default the user sees.
    bool keep = true;
    const bool restart = view_.AskWithCheck(caption, kReadyQuestion, {kReadyYesButton, kReadyNoButton},
                                            Format(kKeepEntryFormat, kHandOffEntryTitle), keep);
    model_.SetKeepEntry(keep);
    const bool ok = model_.WriteTask(task, restart);
    if (written)
        written(ok);
    if (!ok) {
        // The install made the entry the default: without a task the next
        // start would go into PE for nothing.
        view_.ShowError(caption, kTaskWriteFailedText);
        model_.QueueCancelTask();
        return THandOffOutcome::Failed;
    }
    // Not restarting leaves the task waiting for the next start.
    if (!restart)
        return THandOffOutcome::Written;
    view_.RestartAndClose();
    return THandOffOutcome::Restarting;
}
