#pragma once

#include <string>

// The stick jobs' questions and notices: message boxes the main window owns,
// asked from the task's thread, which waits for the answer.
struct TStickQuestion {
    enum class TButtons { Ok, OkCancel, YesNo, YesNoCancel };
    TButtons Buttons = TButtons::Ok;
    // A question icon, else the information icon.
    bool Question = false;
    // Cancel is the default button, else the first one.
    bool CancelDefault = false;
    // Empty: the main window's caption.
    std::string Title;
    std::string Text;
};

enum class TStickAnswer { Ok, Cancel, Yes, No };
