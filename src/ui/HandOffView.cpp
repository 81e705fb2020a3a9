/*
 * The hand-off's Windows boxes: a question with a check box through MessageBoxEx, errors through
 * ShowWindowMessage, and the restart callback given by the main window.
 */
#include "ui/HandOffView.h"

#include "ui/MessageBoxEx.h"
#include "ui/WindowMessage.h"

bool TWinHandOffView::AskWithCheck(const std::string& caption, const std::string& text,
                                   const std::vector<std::string>& buttons, const std::string& checkText,
                                   bool& checked)
{
    // The box opens with the caller's check state, and the state at closing is written back
    // whatever the answer.
    MessageBoxEx.CheckState = checked;
    // The captions go to Yes and No in that order; closing the box is not a Yes.
    const int answer = MessageBoxEx.ShowWithCheck(caption, text, 0, checkText, buttons, mbYes | mbNo,
                                                  TMsgDlgType::mtConfirmation);
    checked = MessageBoxEx.CheckState;
    return answer == mrYes;
}

void TWinHandOffView::ShowError(const std::string& caption, const std::string& text)
{
    ShowWindowMessage(mainWindow_, owner_, text, MB_OK | MB_ICONERROR, caption);
}

void TWinHandOffView::RestartAndClose()
{
    if (restartAndClose_)
        restartAndClose_();
}
