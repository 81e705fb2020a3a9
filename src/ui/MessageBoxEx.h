#pragma once

#include "engine/MessageBoxLayout.h"

#include <windows.h>
// The name belongs to the program's message box; the system's function stays
// reachable as MessageBoxExW.
#undef MessageBoxEx

#include <string>
#include <vector>

// The standard message dialog with buttons captioned by the caller, optional
// check boxes below the text and an optional count-down that presses one
// button by itself. Works on Windows XP: a window of its own, no task dialog.
// For the user-interface thread only.
class TMessageBoxEx {
public:
    UINT_PTR Timer = 0;            // the count-down's timer while a dialog runs
    int CountDown = 5;             // seconds until the counting button is pressed
    HWND CountButton = nullptr;    // the counting button of the dialog being shown
    int Elapsed = 0;               // ticks since the dialog opened
    bool CheckState = false;       // the check box of ShowWithCheck, in and out
    std::vector<bool> CheckStates; // per check text: initial states in, final states out
    UINT TickInterval = 1000;      // one tick a second; tests shorten it

    // countButton: 1-based position among the created buttons, 0 for none.
    int Show(const std::string& caption, const std::string& text, int countButton,
             const std::vector<std::string>& checkTexts, const std::vector<std::string>& buttonCaptions,
             TMsgDlgButtons buttons, TMsgDlgType dialogType);
    int ShowWithCheck(const std::string& caption, const std::string& text, int countButton,
                      const std::string& checkText, const std::vector<std::string>& buttonCaptions,
                      TMsgDlgButtons buttons, TMsgDlgType dialogType);

    // The window class of the dialog, by which it can be found.
    static constexpr const wchar_t* kWindowClass = L"TMessageForm";

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int result_ = 0;
    bool done_ = false;
    TCountDown* countDown_ = nullptr;
};

// The one instance, alive for the whole run of the program.
extern TMessageBoxEx MessageBoxEx;
