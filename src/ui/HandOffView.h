#pragma once

#include "ui/logic/PEHandOff.h"

#include <windows.h>

#include <functional>

// The hand-off's boxes, owned by the page that runs it; the restart is the
// main window's (it restarts Windows once it has gone).
class TWinHandOffView : public IHandOffView {
public:
    // mainWindow: whose messages these are; owner: the boxes' owner.
    TWinHandOffView(HWND mainWindow, HWND owner, std::function<void()> restartAndClose)
        : mainWindow_(mainWindow), owner_(owner), restartAndClose_(std::move(restartAndClose))
    {
    }

    bool AskWithCheck(const std::string& caption, const std::string& text,
                      const std::vector<std::string>& buttons, const std::string& checkText,
                      bool& checked) override;
    void ShowError(const std::string& caption, const std::string& text) override;
    void RestartAndClose() override;

private:
    HWND mainWindow_;
    HWND owner_;
    std::function<void()> restartAndClose_;
};
